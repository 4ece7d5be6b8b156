// The installed udev rule against port discovery: every USB name that discovery takes for a
// logger must get the rule (no ModemManager probes, the dialout group), and no other.
#include "catalogue/ModelTable.h"
#include "link/PortDiscovery.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <string>
#include <vector>

namespace {

// The product globs of each rule line; a line applies when all of them match.
std::vector<std::vector<std::string>> ProductGlobsPerLine()
{
    QFile file(QStringLiteral(UDEV_RULE_PATH));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << UDEV_RULE_PATH;
    static const QRegularExpression product(QStringLiteral(R"re(ATTRS\{product\}=="([^"]*)")re"));
    std::vector<std::vector<std::string>> lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        std::vector<std::string> globs;
        for (const QRegularExpressionMatch& m : product.globalMatch(line))
            globs.push_back(m.captured(1).toStdString());
        lines.push_back(globs);
    }
    return lines;
}

// As udev matches: fnmatch without case folding, "|" separating alternatives.
bool GlobMatches(const std::string& glob, const std::string& text)
{
    for (const QString& alternative : QString::fromStdString(glob).split(u'|')) {
        if (::fnmatch(alternative.toStdString().c_str(), text.c_str(), 0) == 0)
            return true;
    }
    return false;
}

bool RuleApplies(const std::string& productName)
{
    for (const std::vector<std::string>& globs : ProductGlobsPerLine()) {
        bool all = !globs.empty();
        for (const std::string& glob : globs)
            all = all && GlobMatches(glob, productName);
        if (all)
            return true;
    }
    return false;
}

bool DiscoveryTakes(const QString& productName)
{
    SSerInfo info;
    info.strPort = QStringLiteral("COM200");
    info.strFriendly = productName + QStringLiteral(" (COM200)");
    int type = 0;
    QString model;
    return FindLoggerUsbPortIn({info}, type, model) == 200;
}

QStringList InThreeCases(const QString& name)
{
    return {name, name.toUpper(), name.toLower()};
}

TEST(UdevRule, EverySimulatedModelsUsbNameGetsTheRuleAndIsDiscovered)
{
    for (const SLoggerModel& model : LoggerModels()) {
        if (model.sim.usbName == nullptr)
            continue; // the RS232 unit
        for (const QString& name : InThreeCases(QString::fromLatin1(model.sim.usbName))) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(DiscoveryTakes(name));
            EXPECT_TRUE(RuleApplies(name.toStdString()));
        }
    }
}

TEST(UdevRule, AgreesWithDiscoveryOnEveryPatternAndOnNearMisses)
{
    QStringList names;
    for (const SUsbNamePattern& pattern : UsbNamePatterns()) {
        QStringList words;
        for (const char* word : pattern.words)
            words << QString::fromLatin1(word);
        names << InThreeCases(words.join(u' '));
        // Each pattern without one of its words is a near miss that neither may take, unless
        // another pattern covers it.
        for (qsizetype left = 0; left < words.size(); ++left) {
            QStringList fewer = words;
            fewer.removeAt(left);
            names << InThreeCases(fewer.join(u' '));
        }
    }
    names << QStringLiteral("USB Serial Port") << QStringLiteral("FT232R USB UART")
          << QStringLiteral("Vk3400 uSb UaRt") << QStringLiteral("VK3400-USB-UART")
          << QStringLiteral("VK34 00 USB UART") << QString()
          // Letters that Unicode upper-cases to ASCII ones (the long s to S, the dotless i to
          // I): the rule compares bytes, so neither may take them.
          << QStringLiteral("VK3400 U\u017Fb UART") << QStringLiteral("VK3550 Mult\u0131channel Logger")
          << QStringLiteral("VK3400 USB UART\u017F");
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(RuleApplies(name.toStdString()), DiscoveryTakes(name));
    }
}

} // namespace
