// Times "parse, then read every value" for CXmlReader and QXmlStreamReader on generated
// documents laid out like a version file (groups of many small elements with text), and prints
// the median of repeated runs as a table.
//
//   xml_bench [runs-scale]   a scale above 1 repeats every size more often
#include "webcheck/XmlReader.h"

#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Each group is a second-level element, and its leaves are the third level.
constexpr int kElementsPerGroup = 200;

struct Size {
    const char* label;
    qsizetype bytes;
    int runs;
};

// Larger documents get fewer runs to keep each size's total time bounded. The scale argument
// multiplies every count.
constexpr Size kSizes[] = {
    {"10 KB", 10 * 1024, 400},
    {"1 MB", 1024 * 1024, 30},
    {"10 MB", 10 * 1024 * 1024, 7},
};

// Root, then groups of leaf elements with attributes, entities and a comment now and then.
QString MakeDocument(qsizetype bytes)
{
    QString xml;
    // The reserve is a little over the target because the loops stop only once the size has passed
    // it, and the closing tags overrun a bit more.
    xml.reserve(bytes + 4096);
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<XML_DIZ_INFO>\n");
    int group = 0;
    int element = 0;
    // Size is checked per group and per leaf, so the document ends soon after reaching bytes. A
    // group cut short still gets its closing tag.
    while (xml.size() < bytes) {
        xml += QStringLiteral("<Program_Info_%1 kind=\"pad\">\n").arg(group);
        for (int k = 0; k < kElementsPerGroup && xml.size() < bytes; ++k, ++element) {
            // Element numbers run across groups, so a comment comes before elements 0, 50, 100 and
            // so on.
            if (element % 50 == 0)
                xml += QStringLiteral("  <!-- entry %1 -->\n").arg(element);
            // Every %1 takes the element number. Element 123 gets the text 3.26 &amp; build 123,
            // which both readers must decode to 16 characters.
            xml += QStringLiteral("  <Firmware_Version_%1 slot=\"%2\">%3.%4 &amp; build %1</Firmware_Version_%1>\n")
                       .arg(element)
                       .arg(k)
                       .arg(element % 10)
                       .arg(element % 97);
        }
        xml += QStringLiteral("</Program_Info_%1>\n").arg(group);
        ++group;
    }
    xml += QStringLiteral("</XML_DIZ_INFO>\n");
    return xml;
}

// Both readers return the total length of all leaf texts, so their work can be compared.
qsizetype ReadAllWithXmlReader(const QString& xml)
{
    CXmlReader reader;
    if (!reader.LoadText(xml))
        return -1;
    qsizetype total = 0;
    // Each pass rewinds and steps forward to the group's child again, so reaching group n takes
    // n+1 FindChild calls from the root. The loop ends at the first group index that has no child.
    for (int group = 0;; ++group) {
        reader.Rewind();
        bool found = false;
        for (int k = 0; k <= group; ++k)
            found = reader.FindChild();
        if (!found)
            break;
        reader.EnterChild();
        // Adds the text length of every leaf in the entered group.
        while (reader.FindChild())
            total += reader.ChildText().size();
    }
    return total;
}

qsizetype ReadAllWithStreamReader(const QString& xml)
{
    QXmlStreamReader reader(xml);
    qsizetype total = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Depth 1 is the root, 2 a group and 3 a leaf. readElementText consumes the leaf
            // through its end tag, so no EndElement arrives for it and depth is lowered here
            // instead.
            if (++depth == 3) {
                total += reader.readElementText().size();
                --depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // An error anywhere yields -1, which main counts as a disagreement.
    return reader.hasError() ? -1 : total;
}

double MedianMs(const std::function<qsizetype()>& work, int runs, qsizetype& result)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(runs));
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Only the last run's result is kept, for the comparison in main.
        result = work();
        const auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    }
    std::sort(times.begin(), times.end());
    // This takes the upper median: with 7 runs the 4th time, and with 30 runs index 15, the higher
    // of the two middle values.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // A missing, non-numeric or non-positive argument gives scale 1.
    const int scale = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    std::printf("%-7s %10s %14s %20s %8s\n", "size", "elements", "CXmlReader ms", "QXmlStreamReader ms", "ratio");
    bool agree = true;
    for (const Size& size : kSizes) {
        const QString xml = MakeDocument(size.bytes);
        // Counting closing leaf tags gives the element count printed in the table.
        const qsizetype elements = xml.count(QStringLiteral("</Firmware_Version_"));
        qsizetype ours = 0;
        qsizetype qts = 0;
        const int runs = size.runs * scale;
        const double oursMs = MedianMs([&] { return ReadAllWithXmlReader(xml); }, runs, ours);
        const double qtMs = MedianMs([&] { return ReadAllWithStreamReader(xml); }, runs, qts);
        std::printf("%-7s %10lld %14.3f %20.3f %7.2fx\n", size.label, static_cast<long long>(elements), oursMs, qtMs,
                    oursMs > 0 ? qtMs / oursMs : 0.0);
        // Both totals must match and be non-negative, otherwise the exit code becomes 1.
        if (ours != qts || ours < 0) {
            std::printf("  the readers disagree: %lld vs %lld characters of text\n", static_cast<long long>(ours),
                        static_cast<long long>(qts));
            agree = false;
        }
    }
    std::printf("ratio = QXmlStreamReader time / CXmlReader time (above 1: CXmlReader is faster)\n");
    return agree ? 0 : 1;
}
