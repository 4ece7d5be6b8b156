/*
 * Converts between the bytes of a .reg-style text file and CRegistryData. ParseRegistryText
 * decodes the bytes, joins continued lines through LogicalLines and checks the header. It then
 * walks the lines: section lines open keys, and ParseValueLine turns value lines into Dword,
 * String or Other values. SerializeRegistryText writes the header, then each key and its values in
 * order through DataText, always as UTF-8. Lines that cannot be read are skipped without a report.
 */
#include "platform/RegistryText.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace {

constexpr uint32_t kRegTypeString = 1;  // REG_SZ in hex(1)
constexpr uint32_t kRegTypeDword = 4;   // REG_DWORD in hex(4)
constexpr qsizetype kDwordHexDigits = 8;

// `bBroken` tells whether the bytes are not text of the encoding they announce; what cannot be
// decoded still reads, as replacement characters.
QString DecodeText(const QByteArray& bytes, bool& bBroken)
{
    // A UTF-16LE byte-order mark selects that decoding. Any other bytes are taken as UTF-8, with
    // an optional UTF-8 mark removed.
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArrayView body = QByteArrayView(bytes).sliced(2);
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        QString text = decoder(body);
        // An odd byte count leaves half a code unit at the end, which counts as broken.
        bBroken = body.size() % 2 != 0 || decoder.hasError() || !text.isValidUtf16();
        // The decoder lets lone surrogates through; key paths and value names could not be
        // written back as they were read, so they become replacement characters here, as
        // broken UTF-8 does.
        if (!text.isValidUtf16())
            text = QString::fromUtf8(text.toUtf8());
        return text;
    }
    const QByteArrayView body =
        bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    bBroken = !body.isValidUtf8();
    return QString::fromUtf8(body);
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<uint32_t> ParseHexNumber(QStringView digits, qsizetype maxDigits)
{
    // The digit limit keeps the value within 32 bits: eight hex digits fit and nine are refused.
    // Example: "1F" gives 31; empty input or any non-hex character gives nothing.
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    uint32_t value = 0;
    for (QChar c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

// Reads a quoted text starting at `pos` (on the opening quote); only \\ and \" are escapes.
// On success `pos` is just past the closing quote.
std::optional<QString> ReadQuoted(QStringView line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != u'"')
        return std::nullopt;
    QString text;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            pos = i + 1;
            return text;
        }
        if (c == u'\\') {
            // A backslash followed by anything other than a backslash or a quote rejects the whole
            // text, and so does a line that ends before the closing quote.
            if (i + 1 >= line.size() || (line[i + 1] != u'\\' && line[i + 1] != u'"'))
                return std::nullopt;
            ++i;
            text.append(line[i]);
            continue;
        }
        text.append(c);
    }
    return std::nullopt;
}

bool IsBlank(QStringView text)
{
    return text.trimmed().isEmpty();
}

// hex:aa,bb or hex(t):aa,bb. Returns the type and the bytes, or nothing when malformed.
std::optional<std::pair<uint32_t, QByteArray>> ParseHexData(QStringView data)
{
    constexpr uint32_t kRegTypeBinary = 3;
    // A plain hex: with no type in parentheses means binary data.
    uint32_t type = kRegTypeBinary;
    // ParseData has already checked, case-insensitively, that the data starts with "hex".
    qsizetype pos = 3;  // past "hex"
    if (pos < data.size() && data[pos] == u'(') {
        const qsizetype close = data.indexOf(u')', pos);
        if (close < 0)
            return std::nullopt;
        // Example: hex(4): gives type 4; hex(): fails because it has no digits.
        const auto parsed = ParseHexNumber(data.sliced(pos + 1, close - pos - 1), kDwordHexDigits);
        if (!parsed)
            return std::nullopt;
        type = *parsed;
        pos = close + 1;
    }
    if (pos >= data.size() || data[pos] != u':')
        return std::nullopt;
    const QStringView list = data.sliced(pos + 1).trimmed();
    QByteArray bytes;
    // An empty list after the colon is valid and gives zero bytes.
    if (list.isEmpty())
        return std::make_pair(type, bytes);
    for (QStringView item : list.split(u',')) {
        // Each item is one or two hex digits: "1" reads as 1, and "100" rejects the whole list.
        const auto byte = ParseHexNumber(item.trimmed(), 2);
        if (!byte)
            return std::nullopt;
        bytes.append(static_cast<char>(*byte));
    }
    return std::make_pair(type, bytes);
}

std::optional<SRegValue> ParseData(QStringView data)
{
    SRegValue value;
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        const auto text = ReadQuoted(data, pos);
        // Anything other than blanks after the closing quote rejects the line.
        if (!text || !IsBlank(data.sliced(pos)))
            return std::nullopt;
        value.m_type = ERegValueType::String;
        value.m_strData = *text;
        return value;
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        const auto number = ParseHexNumber(data.sliced(6).trimmed(), kDwordHexDigits);
        // Exactly eight digits are required: dword:1 is refused even though ParseHexNumber would
        // accept it. Example: dword:0000012c gives 300.
        if (!number || data.sliced(6).trimmed().size() != kDwordHexDigits)
            return std::nullopt;
        value.m_type = ERegValueType::Dword;
        value.m_dwData = *number;
        return value;
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return std::nullopt;
    const auto hex = ParseHexData(data);
    if (!hex)
        return std::nullopt;
    const auto& [type, bytes] = *hex;
    // The four bytes are little-endian: 2c,01,00,00 gives 0x0000012c, which is 300.
    if (type == kRegTypeDword && bytes.size() == 4) {
        value.m_type = ERegValueType::Dword;
        for (int i = 3; i >= 0; --i)
            value.m_dwData = (value.m_dwData << 8) | static_cast<uint8_t>(bytes[i]);
        return value;
    }
    // Each UTF-16 code unit takes two bytes, low byte first: 41,00 gives "A". An odd byte count
    // falls through to Other.
    if (type == kRegTypeString && bytes.size() % 2 == 0) {
        QString text;
        for (qsizetype i = 0; i < bytes.size(); i += 2) {
            text.append(QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i])
                                                    | (static_cast<uint8_t>(bytes[i + 1]) << 8))));
        }
        if (text.endsWith(QChar(u'\0')))
            text.chop(1);  // the terminating character stored with the text
        value.m_type = ERegValueType::String;
        value.m_strData = text;
        return value;
    }
    // Everything else is kept as its written text so SerializeRegistryText writes it back
    // unchanged. This covers binary data, other types, and a hex(4) value whose length is not four
    // bytes.
    value.m_type = ERegValueType::Other;
    value.m_strData = data.toString();
    return value;
}

std::optional<SRegValue> ParseValueLine(QStringView line)
{
    qsizetype pos = 0;
    QString strName;
    bool bDefault = false;
    // @ marks the key's default value, whose name stays empty.
    if (line.startsWith(u'@')) {
        bDefault = true;
        pos = 1;
    } else {
        const auto name = ReadQuoted(line, pos);
        if (!name)
            return std::nullopt;
        strName = *name;
    }
    // Blanks between the name and the equals sign are allowed.
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos >= line.size() || line[pos] != u'=')
        return std::nullopt;
    auto value = ParseData(line.sliced(pos + 1).trimmed());
    if (!value)
        return std::nullopt;
    value->m_strName = strName;
    value->m_bDefault = bDefault;
    return value;
}

bool IsSectionOrComment(QStringView trimmed)
{
    return trimmed.startsWith(u'[') || trimmed.startsWith(u';');
}

// Splits the text into lines and joins a hex list continued with a trailing backslash onto
// the line it belongs to.
QStringList LogicalLines(const QString& text)
{
    QStringList lines;
    bool bContinues = false;
    bool bMayContinue = false;
    for (QStringView physical : QStringView(text).split(u'\n')) {
        if (physical.endsWith(u'\r'))
            physical.chop(1);
        // Appended in place, and the line's kind decided once: a list continued over many
        // lines must cost no more than its length.
        if (bContinues) {
            // Continuation lines are trimmed before they are joined, so the indentation of a
            // continued hex list disappears.
            lines.last().append(physical.trimmed());
        } else {
            lines.append(physical.toString());
            // Only the first physical line decides whether a logical line may continue. A section
            // or comment line that ends in a backslash never swallows the next line.
            bMayContinue = !IsSectionOrComment(physical.trimmed());
        }
        QString& line = lines.last();
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        // Blanks after the trailing backslash are ignored, and the backslash itself is cut off
        // before the next piece is joined.
        bContinues = bMayContinue && end > 0 && line[end - 1] == u'\\';
        if (bContinues)
            line.truncate(end - 1);
    }
    return lines;
}

QString QuoteText(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            quoted.append(u'\\');
        quoted.append(c);
    }
    quoted.append(u'"');
    return quoted;
}

bool FitsQuotedForm(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return text.isValidUtf16();
}

QString HexTextForm(const QString& text)
{
    // Example: "A" is written as hex(1):41,00,00,00; ParseData reads it back by dropping the final
    // zero character.
    QString hex = QStringLiteral("hex(1):");
    auto appendByte = [&hex](unsigned byte) {
        hex.append(QStringLiteral("%1,").arg(byte, 2, 16, QLatin1Char('0')));
    };
    for (QChar c : text) {
        appendByte(c.unicode() & 0xFF);
        appendByte(c.unicode() >> 8);
    }
    hex.append(QStringLiteral("00,00"));  // the terminating character, as the registry keeps it
    return hex;
}

QString DataText(const SRegValue& value)
{
    switch (value.m_type) {
    case ERegValueType::Dword:
        return QStringLiteral("dword:%1").arg(value.m_dwData, kDwordHexDigits, 16, QLatin1Char('0'));
    case ERegValueType::String:
        return FitsQuotedForm(value.m_strData) ? QuoteText(value.m_strData)
                                               : HexTextForm(value.m_strData);
    case ERegValueType::Other:
        break;
    }
    // Other values return the data text they were read with.
    return value.m_strData;
}

}  // namespace

CRegistryData ParseRegistryText(const QByteArray& bytes, QString* pstrProblem)
{
    CRegistryData registry;
    bool bBroken = false;
    const QStringList lines = LogicalLines(DecodeText(bytes, bBroken));
    // The trimmed first logical line must be exactly the header; otherwise no key is read and the
    // problem text says so.
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String(kRegistryTextHeader)) {
        if (pstrProblem)
            *pstrProblem = QStringLiteral("its first line is not \"%1\"")
                               .arg(QLatin1String(kRegistryTextHeader));
        return registry;
    }
    // Text with a broken encoding is still parsed, but this problem text makes LoadRegistryFile
    // discard the result.
    if (bBroken && pstrProblem)
        *pstrProblem = QStringLiteral("a broken text encoding");

    // Only a section line adds a key (and so moves the keys in memory), and it always sets
    // this pointer afresh.
    CRegKey* pCurrentKey = nullptr;
    // Starts at 1 to skip the header line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = QStringView(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            // Values below a section line that cannot be read must not land in the key before.
            pCurrentKey = nullptr;
            // An unclosed section, an empty [] or a [-path] deletion line opens no key, so the
            // values below it are dropped.
            if (line.size() >= 2 && line.endsWith(u']')) {
                const QString strPath = line.sliced(1, line.size() - 2).toString();
                if (CRegistryData::IsValidKeyPath(strPath))
                    pCurrentKey = &registry.CreateKey(strPath);
            }
            continue;
        }
        // Value lines before any section, or under a section that could not be read, are dropped.
        if (!pCurrentKey)
            continue;
        // Value lines that cannot be read are skipped. A later line with the same name replaces
        // the earlier value but keeps its position.
        if (const auto value = ParseValueLine(line))
            pCurrentKey->SetValue(*value);
    }
    return registry;
}

QByteArray SerializeRegistryText(const CRegistryData& registry)
{
    // The layout is the header and a blank line, then for each key its section line, its values
    // and a blank line.
    QString text = QLatin1String(kRegistryTextHeader) + QStringLiteral("\n\n");
    for (const CRegKey& key : registry.Keys()) {
        text += QLatin1Char('[') + key.Path() + QStringLiteral("]\n");
        for (const SRegValue& value : key.Values()) {
            // Value names are always quoted with escapes, while key paths are written as they are.
            text += value.m_bDefault ? QStringLiteral("@") : QuoteText(value.m_strName);
            text += QLatin1Char('=') + DataText(value) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    // The output is always UTF-8 without a byte-order mark, even when the file was read as UTF-16.
    return text.toUtf8();
}
