#include "link/PortDiscovery.h"

#include "catalogue/ModelTable.h"
#include "platform/ComPortNames.h"

#include <QRegularExpression>

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

bool ContainsAllWords(const QString& upperText, const SUsbNamePattern& pattern)
{
    for (const char* word : pattern.words) {
        if (!upperText.contains(QLatin1StringView(word)))
            return false;
    }
    return true;
}

// a-z become A-Z and nothing else changes. The udev rule compares the product name byte by byte
// with ASCII letters in either case; Unicode's rules would make more names match here than
// there (the long s as S, the dotless i as I).
QString AsciiUpper(const QString& text)
{
    QString upper = text;
    for (QChar& ch : upper) {
        if (ch >= u'a' && ch <= u'z')
            ch = QChar(ch.unicode() - u'a' + u'A');
    }
    return upper;
}

// Whether a name speaks of no other port than `portNumber`: its first "COM<n>" and every
// "(COM<n>)" in it give that number. A name is anyone's text (a port directory's .name file, a
// driver's friendly name) and must never steer the updater to another port.
bool NameAgreesWithPort(const QString& upperName, int portNumber)
{
    if (PortNumberAfterFirstCom(upperName) != portNumber)
        return false;
    static const QRegularExpression kPortInParentheses(QStringLiteral(R"(\(COM([0-9]+)\))"));
    for (const QRegularExpressionMatch& match : kPortInParentheses.globalMatch(upperName)) {
        if (PortNumberAfterFirstCom(match.captured(0).mid(1)) != portNumber)
            return false;
    }
    return true;
}

} // namespace

CEnumSerialPorts::CEnumSerialPorts() : m_strSysfsRoot(QString::fromLatin1(kSysfsRoot)) {}

CEnumSerialPorts::CEnumSerialPorts(QString sysfsRoot, QString portDirectory)
    : m_strSysfsRoot(std::move(sysfsRoot)), m_strPortDirectory(std::move(portDirectory))
{
}

CEnumSerialPorts::CEnumSerialPorts(PortLister listPorts) : m_listPorts(std::move(listPorts)) {}

CEnumSerialPorts::~CEnumSerialPorts() = default;

int CEnumSerialPorts::EnumeratePorts(QList<SSerInfo>& ports) const
{
    ports = m_listPorts ? m_listPorts() : ListSerialPorts(m_strSysfsRoot, m_strPortDirectory);
    return int(ports.size());
}

int CEnumSerialPorts::FindLoggerUsbPort(int& nLoggerType, QString& strModelName) const
{
    QList<SSerInfo> ports;
    EnumeratePorts(ports);
    if (m_nPinnedPort > 0) {
        const QString pinned = QStringLiteral("COM%1").arg(m_nPinnedPort);
        ports.removeIf([&pinned](const SSerInfo& info) { return info.strPort != pinned; });
    }
    return FindLoggerUsbPortIn(ports, nLoggerType, strModelName);
}

int PortNumberAfterFirstCom(const QString& upperText)
{
    const qsizetype com = upperText.indexOf(QLatin1StringView("COM"));
    if (com < 0)
        return 0;
    qsizetype pos = com + 3;
    while (pos < upperText.size() && upperText.at(pos).isSpace())
        ++pos;
    bool negative = false;
    if (pos < upperText.size() && (upperText.at(pos) == QLatin1Char('+') || upperText.at(pos) == QLatin1Char('-'))) {
        negative = upperText.at(pos) == QLatin1Char('-');
        ++pos;
    }
    qint64 value = 0;
    bool anyDigit = false;
    for (; pos < upperText.size(); ++pos) {
        const char16_t c = upperText.at(pos).unicode();
        if (c < u'0' || c > u'9')
            break;
        anyDigit = true;
        value = value * 10 + (c - u'0');
        // A number too large for a port is no port, not a wrapped-around one.
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    if (!anyDigit || negative || value < 1)
        return 0;
    return int(value);
}

int FindLoggerUsbPortIn(const QList<SSerInfo>& ports, int& nLoggerType, QString& strModelName)
{
    // The model table's patterns in their order: the first that any port matches decides.
    for (const SUsbNamePattern& pattern : UsbNamePatterns()) {
        for (const SSerInfo& info : ports) {
            // The port is the record's own; the name only has to agree with it.
            const int portNumber = ComNumberOf(info.strPort);
            if (portNumber < 1)
                continue;
            const QString upper = AsciiUpper(info.strFriendly);
            if (!ContainsAllWords(upper, pattern) || !NameAgreesWithPort(upper, portNumber))
                continue;
            nLoggerType = pattern.code;
            strModelName = QString::fromLatin1(pattern.modelName);
            return portNumber;
        }
    }
    nLoggerType = 0;
    strModelName.clear();
    return -1;
}

QString LoggerPortNameRule()
{
    // Patterns grouped by the words after their model, in the order of their first pattern.
    struct SGroup {
        QStringList otherWords;
        QStringList models;
    };
    QList<SGroup> groups;
    for (const SUsbNamePattern& pattern : UsbNamePatterns()) {
        QStringList otherWords;
        for (size_t i = 1; i < pattern.words.size(); ++i)
            otherWords << QLatin1StringView(pattern.words[i]);
        const QString model = QLatin1StringView(pattern.words[0]);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const SGroup& g) { return g.otherWords == otherWords; });
        if (group == groups.end())
            groups.append({otherWords, {model}});
        else
            group->models << model;
    }
    QStringList choices;
    for (const SGroup& group : groups) {
        const QString words = group.otherWords.join(QStringLiteral(" + "));
        choices << (group.models.size() == 1
                        ? group.models.first() + QStringLiteral(" + ") + words
                        : words + QStringLiteral(" + one of ") + group.models.join(QStringLiteral(", ")));
    }
    const QString last = choices.takeLast(); // the table is never empty
    const QString list = choices.isEmpty() ? last : choices.join(QStringLiteral(", ")) + QStringLiteral(", or ") + last;
    return QStringLiteral("A logger's USB port is found by its name, which holds (in any letter case) %1.")
        .arg(list);
}
