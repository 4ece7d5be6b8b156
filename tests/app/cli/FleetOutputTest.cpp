#include "app/cli/FleetOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

// What has been written to `file` so far.
QString Written(FILE* file)
{
    std::fflush(file);
    const long end = std::ftell(file);
    std::rewind(file);
    QByteArray bytes(end, '\0');
    const size_t read = std::fread(bytes.data(), 1, size_t(end), file);
    std::fseek(file, 0, SEEK_END);
    return QString::fromUtf8(bytes.left(qsizetype(read)));
}

// While one logger's question waits, the others' lines, events and progress stay off the
// terminal: the prompt is the last thing on the screen and the typed answer echoes after it.
TEST(FleetOutput, HoldsTheOthersBackWhileAQuestionWaits)
{
    for (const bool json : {false, true}) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
        ASSERT_TRUE(file);
        CFleetOutput output(file.get(), true, json);
        output.SetProgress(QStringLiteral("COM2"), 40);
        output.BeginQuestion();
        output.Prompt(QStringLiteral("COM1: Do you want to reload the firmware? [y/n] "));
        const QString atPrompt = Written(file.get());
        if (json)
            output.Event({{QStringLiteral("event"), QStringLiteral("status")}});
        else
            output.Line(QStringLiteral("COM2: Downloading new firmware..."));
        output.SetProgress(QStringLiteral("COM2"), 62);
        EXPECT_EQ(Written(file.get()), atPrompt) << "json " << json;
        EXPECT_TRUE(atPrompt.endsWith(QStringLiteral("[y/n] "))) << qPrintable(atPrompt);

        output.Prompt(QStringLiteral("y\n"));
        output.EndQuestion();
        const QString after = Written(file.get()).mid(atPrompt.size());
        const QString held = json ? QStringLiteral("{\"event\":\"status\"}\n")
                                  : QStringLiteral("COM2: Downloading new firmware...\n");
        EXPECT_TRUE(after.startsWith(QStringLiteral("y\n") + held)) << qPrintable(after);
        if (!json) {
            EXPECT_TRUE(after.endsWith(QStringLiteral("COM2 62%"))) << qPrintable(after);
        }
    }
}

} // namespace
