// Every include points down the layers. Each source folder has one row: the folders its files
// may include (besides its own). A quoted include "folder/File.h" outside that row, or an
// include the check cannot place, fails with the file and line that holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct SLayer {
    const char* folder;
    std::vector<const char*> mayInclude; // "*": anything
};

// Lower layers first. Widgets live in ui/ only; the terminal front end has none.
const std::vector<SLayer> kLayers = {
    {"platform", {}},
    {"catalogue", {"platform"}},
    {"link", {"catalogue", "platform"}},
    {"settings", {"platform"}},
    {"update", {"link", "catalogue", "settings", "platform"}},
    {"webcheck", {"catalogue", "settings", "platform"}},
    {"ui", {"update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"ui/webcheck", {"ui", "update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"ui/dialog",
     {"ui", "ui/webcheck", "update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"app", {"update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"app/host", {"app", "update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"app/gui",
     {"app", "app/host", "ui", "ui/webcheck", "ui/dialog", "update", "webcheck", "link",
      "catalogue", "settings", "platform"}},
    {"app/cli",
     {"app", "app/host", "update", "webcheck", "link", "catalogue", "settings", "platform"}},
    {"sim", {"catalogue", "platform"}},
    {"tools", {"catalogue"}},
    {"tests", {"*"}},
    {"bench", {"*"}},
};

// The layer folder a path ("ui/dialog/TarnwickDlg.h") lies in: the longest row that is a
// prefix of it; null when none is.
const SLayer* LayerOf(const std::string& path)
{
    const SLayer* best = nullptr;
    for (const SLayer& layer : kLayers) {
        const std::string prefix = std::string(layer.folder) + '/';
        const bool longer =
            best == nullptr || std::string(layer.folder).size() > std::string(best->folder).size();
        if (path.rfind(prefix, 0) == 0 && longer)
            best = &layer;
    }
    return best;
}

bool MayIncludeAnything(const SLayer& from)
{
    return from.mayInclude.size() == 1 && std::string(from.mayInclude.front()) == "*";
}

bool MayInclude(const SLayer& from, const SLayer& to)
{
    if (&from == &to || MayIncludeAnything(from))
        return true;
    return std::any_of(from.mayInclude.begin(), from.mayInclude.end(),
                       [&](const char* allowed) { return std::string(allowed) == to.folder; });
}

bool IsSource(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp";
}

// Headers the build generates beside the sources' objects: Qt Designer forms and moc output.
bool IsGenerated(const std::string& include)
{
    return include.rfind("ui_", 0) == 0 || include.rfind("moc_", 0) == 0 ||
           (include.size() > 4 && include.compare(include.size() - 4, 4, ".moc") == 0);
}

// What is wrong with the includes of one file, as "file:line: reason".
void CheckFile(const fs::path& root, const std::string& relative, std::vector<std::string>& faults)
{
    const SLayer* from = LayerOf(relative);
    if (from == nullptr) {
        faults.push_back(relative + ":1: the folder has no row in the layer table");
        return;
    }
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(root / relative);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude))
            continue;
        const std::string include = match[1];
        const std::string where = relative + ':' + std::to_string(number) + ": ";
        const bool anything = MayIncludeAnything(*from);
        if (include.find('/') == std::string::npos) {
            // Beside the file, or found through some target's include folder, out of sight.
            if (!anything && !IsGenerated(include) &&
                !fs::exists((root / relative).parent_path() / include))
                faults.push_back(where + "\"" + include +
                                 "\" is not beside the file; include it as folder/File.h");
            continue;
        }
        const SLayer* to = LayerOf(include);
        if (to == nullptr) {
            if (!anything)
                faults.push_back(where + "\"" + include + "\" is in no layer folder");
            continue;
        }
        if (!MayInclude(*from, *to))
            faults.push_back(where + from->folder + " may not include " + to->folder + " (\"" +
                             include + "\")");
    }
}

// Every .h and .cpp below `root`, build trees (a CMakeCache.txt), the top's build* folders
// (where builds go, the Windows build's unpacked Qt among them) and hidden folders left out.
std::vector<std::string> IncludeFaults(const fs::path& root)
{
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        const bool hidden = name.rfind('.', 0) == 0;
        const bool buildFolder = it.depth() == 0 && name.rfind("build", 0) == 0;
        if (it->is_directory()
            && (hidden || buildFolder || fs::exists(it->path() / "CMakeCache.txt"))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && IsSource(it->path()))
            files.push_back(fs::relative(it->path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> faults;
    for (const std::string& file : files)
        CheckFile(root, file, faults);
    return faults;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

TEST(Layers, EveryIncludeOfTheTreePointsDown)
{
    const std::vector<std::string> faults = IncludeFaults(TARNWICK_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// The check itself, on a tree of one-line files: what it must refuse, and what it must let by.
TEST(Layers, CheckRefusesUpwardAndSidewaysIncludes)
{
    struct SCase {
        const char* file;
        const char* include;
        const char* fault; // empty: allowed
    };
    const SCase cases[] = {
        {"update/Engine.cpp", "ui/dialog/Window.h", "update may not include ui/dialog"},
        {"link/Port.cpp", "update/Engine.h", "link may not include update"},
        {"settings/Store.cpp", "link/Port.h", "settings may not include link"},
        {"webcheck/Fetch.cpp", "link/Port.h", "webcheck may not include link"},
        {"platform/Clock.cpp", "catalogue/Models.h", "platform may not include catalogue"},
        {"ui/Control.cpp", "ui/dialog/Window.h", "ui may not include ui/dialog"},
        {"app/cli/Main.cpp", "ui/Control.h", "app/cli may not include ui"},
        {"app/host/Host.cpp", "app/gui/App.h", "app/host may not include app/gui"},
        {"sim/Logger.cpp", "link/Port.h", "sim may not include link"},
        {"tools/Check.cpp", "platform/Clock.h", "tools may not include platform"},
        {"update/Other.cpp", "Elsewhere.h", "is not beside the file"},
        {"update/Third.cpp", "gadgets/Thing.h", "is in no layer folder"},
        {"gadgets/Thing.cpp", "platform/Clock.h", "no row in the layer table"},
        {"link/Fine.cpp", "catalogue/Models.h", ""},
        {"ui/dialog/Window.cpp", "update/Engine.h", ""},
        {"ui/dialog/Other.cpp", "ui/webcheck/View.h", ""},
        {"app/gui/App.cpp", "app/host/Host.h", ""},
        {"app/cli/Other.cpp", "app/host/Host.h", ""},
        {"ui/dialog/Form.cpp", "ui_Window.h", ""},
        {"tests/x/Test.cpp", "app/gui/App.h", ""},
        {"bench/Bench.cpp", "Anything.h", ""},
    };
    const fs::path root =
        fs::temp_directory_path() / ("tarnwick-layers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const SCase& c : cases) {
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << "// first line\n#include \"" << c.include << "\"\n";
    }
    const std::vector<std::string> faults = IncludeFaults(root);
    fs::remove_all(root);

    for (const SCase& c : cases) {
        SCOPED_TRACE(c.file);
        const auto hit = std::find_if(faults.begin(), faults.end(), [&](const std::string& fault) {
            return fault.rfind(std::string(c.file) + ':', 0) == 0;
        });
        if (*c.fault == '\0') {
            EXPECT_EQ(hit, faults.end()) << *hit;
            continue;
        }
        ASSERT_NE(hit, faults.end());
        const int line = std::string(c.fault).find("no row") != std::string::npos ? 1 : 2;
        const std::string at = std::string(c.file) + ':' + std::to_string(line) + ": ";
        EXPECT_EQ(hit->rfind(at, 0), 0u) << *hit;
        EXPECT_NE(hit->find(c.fault), std::string::npos) << *hit;
    }
}

} // namespace
