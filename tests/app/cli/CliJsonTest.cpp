// tarnwick-cli --json: the events of one download, each checked against the documented schema.

#include "CliProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace {

using EType = QJsonValue::Type;

// The schema of the README: per event, its keys and their types. "port" and "model" go with
// every logger event once known; a key of kNullable may also be null.
struct SEventSchema {
    // Every key listed here must be present, with exactly this JSON type, or null when the key is
    // also in kNullable.
    std::map<QString, EType> required;
    // Optional keys may be absent, but if present they get the same type check as required ones.
    std::map<QString, EType> optional;
};

// Schema() returns a function-local static, so the table is built once on first call. It is keyed
// by the value of each event's "event" key.
const std::map<QString, SEventSchema>& Schema()
{
    static const std::map<QString, SEventSchema> schema{
        {"status", {{{"text", EType::String}}, {}}},
        {"message", {{{"text", EType::String}}, {}}},
        {"question", {{{"text", EType::String}, {"answer", EType::String}, {"answered_by", EType::String}}, {}}},
        {"progress", {{{"percent", EType::Double}, {"bytes", EType::Double}, {"size", EType::Double},
                       {"elapsed_ms", EType::Double}}, {}}},
        {"result", {{{"command", EType::String}, {"outcome", EType::String}, {"failure", EType::String},
                     {"ok", EType::Bool},
                     {"identity", EType::String}, {"bootloader_version", EType::String},
                     {"firmware_before", EType::String}, {"firmware_after", EType::String},
                     {"verified", EType::Bool}, {"verification", EType::String},
                     {"firmware_found", EType::String},
                     {"bytes_sent", EType::Double}, {"frames_acked", EType::Double},
                     {"seconds", EType::Double}, {"status", EType::String}},
                    {{"left_in", EType::String}, {"detail", EType::String}}}},
    };
    return schema;
}
// Nullability is not per event: any key named here passes the type check when its value is null,
// whichever event carries it.
const std::set<QString> kNullable{"firmware_before", "firmware_after", "failure", "identity",
                                  "bootloader_version", "verified", "verification", "firmware_found"};
// These keys are accepted on any event, in addition to that event's own keys, but only when they
// hold strings.
const std::map<QString, EType> kLoggerKeys{{"port", EType::String}, {"model", EType::String}};

// The faults of `event` against the schema; empty when it conforms.
QString SchemaFaults(const QJsonObject& event)
{
    // An event without a string "event" key, or with a name missing from the table, stops here as
    // "unknown event", so none of its other keys are checked.
    const auto entry = Schema().find(event.value("event").toString());
    if (entry == Schema().end())
        return QStringLiteral("unknown event");
    QString faults;
    // A key passes if its type matches exactly, or if it is null and listed in kNullable. For
    // example, "firmware_before": null passes, while "text": null fails.
    const auto typeOk = [&](const QString& key, EType type) {
        const QJsonValue value = event.value(key);
        return value.type() == type || (value.isNull() && kNullable.count(key));
    };
    // A missing key reads as Undefined, so the contains() test is needed only to word the fault,
    // and the two cases give the same message.
    for (const auto& [key, type] : entry->second.required)
        if (!event.contains(key) || !typeOk(key, type))
            faults += QStringLiteral(" missing or mistyped '%1'").arg(key);
    // Each present key other than "event" must be a required key, a correctly typed optional key,
    // or a correctly typed logger key.
    for (const QString& key : event.keys()) {
        if (key == QLatin1String("event"))
            continue;
        const auto find = [&](const std::map<QString, EType>& keys) {
            const auto it = keys.find(key);
            return it != keys.end() && typeOk(key, it->second);
        };
        // Required keys are skipped here, so a mistyped required key is reported once, by the loop
        // above. A mistyped optional key such as "detail": 3 fails both lookups and is reported as
        // unexpected.
        if (!entry->second.required.count(key) && !find(entry->second.optional) && !find(kLoggerKeys))
            faults += QStringLiteral(" unexpected '%1'").arg(key);
    }
    // Faults are appended with leading spaces. A progress event missing "bytes" and carrying "foo"
    // gives " missing or mistyped 'bytes' unexpected 'foo'".
    return faults;
}

TEST(CliJson, DownloadEventsFollowTheSchema)
{
    CCliHome home;
    // The simulator stands on port 240, which the checks below expect to see reported as "COM240".
    CSimLogger sim(home, {"--model", "VK3550", "--firmware", "1.21", "--port", "240", "--pace", "921600"});
    ASSERT_TRUE(sim.Ready());
    // --yes answers the reload question without a prompt, and --json prints one event object per
    // line on standard output.
    const SCliRun run = RunCli(home, {"download", "--usb", "--yes", "--json"});
    sim.Stop();
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);

    std::vector<QJsonObject> events;
    // SkipEmptyParts drops the empty piece after the final newline, so only real lines are parsed.
    for (const QString& line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        // The first line that is not a single JSON object aborts the test. Schema faults only mark
        // the test as failed and parsing goes on.
        ASSERT_TRUE(document.isObject()) << "not one JSON object: " << qPrintable(line);
        events.push_back(document.object());
        EXPECT_EQ(SchemaFaults(events.back()), QString()) << qPrintable(line);
    }
    ASSERT_FALSE(events.empty());

    std::map<QString, int> counts;
    bool modelKnown = false;
    int lastPercent = -1;
    for (const QJsonObject& event : events) {
        const QString type = event.value("event").toString();
        // operator[] inserts 0 for a type seen for the first time. Types that never occur read as
        // 0 in the checks below.
        ++counts[type];
        // Once the logger is identified, every event names it and its port.
        modelKnown = modelKnown || event.contains("model");
        if (modelKnown) {
            EXPECT_EQ(event.value("model").toString(), "VK3550") << type.toStdString();
            EXPECT_EQ(event.value("port").toString(), "COM240") << type.toStdString();
        }
        if (type == QLatin1String("progress")) {
            // Percent must never fall. lastPercent starts at -1, so a first progress event at 0
            // passes.
            EXPECT_GE(event.value("percent").toInt(), lastPercent);
            lastPercent = event.value("percent").toInt();
        }
    }
    EXPECT_EQ(counts["result"], 1);
    EXPECT_EQ(counts["question"], 1);
    EXPECT_GE(counts["progress"], 50); // each whole percent of the transfer
    EXPECT_GT(counts["status"], 5);

    // The first question event is taken. The count check above expects exactly one.
    const QJsonObject question = *std::find_if(events.begin(), events.end(), [](const QJsonObject& e) {
        return e.value("event") == QLatin1String("question");
    });
    EXPECT_EQ(question.value("text").toString(), "Do you want to reload the firmware?");
    EXPECT_EQ(question.value("answer").toString(), "yes");
    EXPECT_EQ(question.value("answered_by").toString(), "--yes");

    // The result must be the last line printed, not just present somewhere in the output.
    const QJsonObject& result = events.back();
    EXPECT_EQ(result.value("event").toString(), "result");
    EXPECT_EQ(result.value("outcome").toString(), "updated");
    EXPECT_TRUE(result.value("ok").toBool());
    EXPECT_EQ(result.value("firmware_before").toString(), "1.21");
    EXPECT_EQ(result.value("firmware_after").toString(), "1.21");
    EXPECT_EQ(result.value("bytes_sent").toInt(), 63044);
    EXPECT_EQ(result.value("identity").toString(), "LOGGER VK3550 MULTICHANNEL SN 10234 VER 1.21");
    EXPECT_EQ(result.value("bootloader_version").toString(), "1.05");
    // Without --verify the key is still present but holds null, which kNullable allows.
    EXPECT_TRUE(result.value("verified").isNull()); // not asked for
    EXPECT_FALSE(result.contains("left_in"));
}

// The result events of a run's output; every event is checked against the schema.
std::vector<QJsonObject> ResultEvents(const QString& out)
{
    // A line that fails to parse becomes an empty object, which SchemaFaults reports as "unknown
    // event" without stopping the run.
    std::vector<QJsonObject> results;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(SchemaFaults(event), QString()) << qPrintable(line);
        if (event.value("event") == QLatin1String("result"))
            results.push_back(event);
    }
    return results;
}

// SResultCase is one download scenario: simulator and CLI arguments, plus the result fields
// expected from them.
struct SResultCase {
    const char* name;
    QStringList simArguments; // beyond model, firmware and port
    QStringList flags;        // beyond download --usb --json
    const char* outcome;
    QJsonValue verified;
    QJsonValue verification;
    // Comparison is done on QJsonValue, where Undefined and Null differ. Null demands the key be
    // present and null, while Undefined demands its absence.
    QJsonValue leftIn;        // undefined: no such key
};

class CliJsonResult : public testing::TestWithParam<SResultCase> {};

TEST_P(CliJsonResult, SaysWhatWasFoundAndWhatIsLeft)
{
    const SResultCase& c = GetParam();
    CCliHome home;
    CSimLogger sim(home, QStringList{"--model", "VK3550", "--firmware", "1.11", "--port", "241", "--pace",
                                     "921600"} + c.simArguments);
    ASSERT_TRUE(sim.Ready());
    const SCliRun run = RunCli(home, QStringList{"download", "--usb", "--json"} + c.flags);
    sim.Stop();
    const std::vector<QJsonObject> results = ResultEvents(run.out);
    // Exactly one result event must be printed, whatever the outcome.
    ASSERT_EQ(results.size(), 1u) << qPrintable(run.out);
    const QJsonObject& result = results.front();
    EXPECT_EQ(result.value("outcome").toString(), QString::fromLatin1(c.outcome));
    EXPECT_EQ(result.value("verified"), c.verified);
    EXPECT_EQ(result.value("verification"), c.verification);
    EXPECT_EQ(result.value("left_in"), c.leftIn);
    // The exit code follows "ok": 0 when the result reports success, 1 otherwise.
    EXPECT_EQ(run.exitCode, result.value("ok").toBool() ? 0 : 1);
}

// The last argument names each instance after its case, such as
// CliJsonResult/SaysWhatWasFoundAndWhatIsLeft/NoBootloader.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliJsonResult,
    testing::Values(
        SResultCase{"Verified", {}, {"--verify"}, "updated", true, "verified", QJsonValue::Undefined},
        SResultCase{"OldFirmwareBack", {"--fault", "reject@restart"}, {"--verify"}, "updated", false,
                    "old version", QJsonValue::Undefined},
        SResultCase{"NoBootloader", {"--no-bootloader"}, {}, "failed", QJsonValue::Null,
                    QJsonValue::Null, "unchanged"},
        SResultCase{"BootloaderSilent", {"--fault", "silence@ready"}, {}, "failed", QJsonValue::Null,
                    QJsonValue::Null, "not known"}),
    [](const testing::TestParamInfo<SResultCase>& info) { return std::string(info.param.name); });

} // namespace
