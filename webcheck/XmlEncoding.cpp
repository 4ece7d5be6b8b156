#include "webcheck/XmlEncoding.h"

#include <QStringDecoder>
#include <QStringView>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Windows-1252 is ISO-8859-1 except for these 32 bytes, 0x80 to 0x9F; 0 marks the five that
// the code page leaves undefined. Qt reads ISO-8859-1 on every system, but Windows-1252 only
// through ICU, which the Windows build does not have.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,      // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178, // 0x98
};
constexpr unsigned char kWindows1252HighFirst = 0x80;

struct SNamedEncoding {
    const char* name; // lower case
    EXmlEncoding encoding;
};

// The registered names and the aliases that real declarations use.
constexpr SNamedEncoding kEncodingNames[] = {
    {"utf-8", EXmlEncoding::Utf8},
    {"utf8", EXmlEncoding::Utf8},
    {"utf-16", EXmlEncoding::Utf16LE},
    {"utf-16le", EXmlEncoding::Utf16LE},
    {"utf-16be", EXmlEncoding::Utf16BE},
    {"utf-32", EXmlEncoding::Utf32LE},
    {"utf-32le", EXmlEncoding::Utf32LE},
    {"utf-32be", EXmlEncoding::Utf32BE},
    {"iso-8859-1", EXmlEncoding::Latin1},
    {"iso_8859-1", EXmlEncoding::Latin1},
    {"iso_8859-1:1987", EXmlEncoding::Latin1},
    {"iso8859-1", EXmlEncoding::Latin1},
    {"latin1", EXmlEncoding::Latin1},
    {"latin-1", EXmlEncoding::Latin1},
    {"l1", EXmlEncoding::Latin1},
    {"iso-ir-100", EXmlEncoding::Latin1},
    {"ibm819", EXmlEncoding::Latin1},
    {"cp819", EXmlEncoding::Latin1},
    {"csisolatin1", EXmlEncoding::Latin1},
    {"windows-1252", EXmlEncoding::Windows1252},
    {"cp1252", EXmlEncoding::Windows1252},
    {"x-cp1252", EXmlEncoding::Windows1252},
    {"us-ascii", EXmlEncoding::Ascii},
    {"ascii", EXmlEncoding::Ascii},
    {"us", EXmlEncoding::Ascii},
    {"iso646-us", EXmlEncoding::Ascii},
    {"ansi_x3.4-1968", EXmlEncoding::Ascii},
    {"ansi_x3.4-1986", EXmlEncoding::Ascii},
    {"iso-ir-6", EXmlEncoding::Ascii},
    {"ibm367", EXmlEncoding::Ascii},
    {"cp367", EXmlEncoding::Ascii},
    {"csascii", EXmlEncoding::Ascii},
};

bool IsWide(EXmlEncoding encoding)
{
    return encoding == EXmlEncoding::Utf16LE || encoding == EXmlEncoding::Utf16BE ||
           encoding == EXmlEncoding::Utf32LE || encoding == EXmlEncoding::Utf32BE;
}

bool StartsWith(QByteArrayView bytes, QByteArrayView prefix)
{
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

struct SMark {
    QByteArrayView bytes;
    EXmlEncoding encoding;
};

// UTF-32 LE before UTF-16 LE: its mark begins with the other's.
const SMark kByteOrderMarks[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), EXmlEncoding::Utf32LE},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), EXmlEncoding::Utf32BE},
    {QByteArrayView("\xEF\xBB\xBF", 3), EXmlEncoding::Utf8},
    {QByteArrayView("\xFF\xFE", 2), EXmlEncoding::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), EXmlEncoding::Utf16BE},
};

// Without a mark, a declaration's "<?" in a wider encoding shows the width and the byte order.
const SMark kWideDeclarationStarts[] = {
    {QByteArrayView("<\x00\x00\x00?\x00\x00\x00", 8), EXmlEncoding::Utf32LE},
    {QByteArrayView("\x00\x00\x00<\x00\x00\x00?", 8), EXmlEncoding::Utf32BE},
    {QByteArrayView("<\x00?\x00", 4), EXmlEncoding::Utf16LE},
    {QByteArrayView("\x00<\x00?", 4), EXmlEncoding::Utf16BE},
};

bool IsAsciiBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

qsizetype SkipBlanks(QByteArrayView bytes, qsizetype pos)
{
    while (pos < bytes.size() && IsAsciiBlank(bytes[pos]))
        ++pos;
    return pos;
}

// The value of the encoding pseudo-attribute of a declaration written in single bytes; nothing
// when there is no declaration or it names no encoding. Blank lines before the declaration,
// which XML does not allow but servers add, are passed over.
std::optional<QByteArrayView> DeclaredEncoding(QByteArrayView bytes)
{
    const QByteArrayView open("<?xml");
    const qsizetype start = SkipBlanks(bytes, 0);
    const QByteArrayView rest = bytes.sliced(start);
    if (!StartsWith(rest, open) || rest.size() == open.size() || !IsAsciiBlank(rest[open.size()]))
        return {};
    const qsizetype close = rest.indexOf(QByteArrayView("?>"));
    const QByteArrayView declaration = rest.first(close < 0 ? rest.size() : close);

    const QByteArrayView keyword("encoding");
    for (qsizetype at = declaration.indexOf(keyword); at >= 0; at = declaration.indexOf(keyword, at + 1)) {
        // Only as a name of its own: after a blank, followed by '='.
        if (at == 0 || !IsAsciiBlank(declaration[at - 1]))
            continue;
        qsizetype pos = SkipBlanks(declaration, at + keyword.size());
        if (pos >= declaration.size() || declaration[pos] != '=')
            continue;
        pos = SkipBlanks(declaration, pos + 1);
        if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
            return QByteArrayView(); // a value without quotes is no name at all
        const char quote = declaration[pos];
        const qsizetype first = pos + 1;
        qsizetype last = first;
        while (last < declaration.size() && declaration[last] != quote)
            ++last;
        return declaration.sliced(first, last - first);
    }
    return {};
}

// XML does not allow the character 0 anywhere; in decoded text it means that the bytes were of
// a wider encoding than they were read in (UTF-16 read as UTF-8, say).
bool HoldsZeroCharacter(const QString& text)
{
    return text.contains(QChar(u'\0'));
}

bool DecodeWithQt(QByteArrayView bytes, QStringConverter::Encoding encoding, QString& text)
{
    // Stateless: a sequence cut off at the end is an error, not something to wait for.
    // ConvertInitialBom: our own mark has been taken off; anything left is content.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

// Qt's UTF-16 decoder passes unpaired surrogates through and pads an odd last byte without an
// error, so both are checked here.
bool DecodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding, QString& text)
{
    if (bytes.size() % 2 != 0)
        return false;
    return DecodeWithQt(bytes, encoding, text) && QStringView(text).isValidUtf16();
}

// Qt's UTF-32 decoder turns a unit beyond U+10FFFF or a surrogate into something without an
// error, so every unit is checked first.
bool DecodeUtf32(QByteArrayView bytes, bool littleEndian, QString& text)
{
    constexpr qsizetype kUnitBytes = 4;
    constexpr char32_t kLastCodePoint = 0x10FFFF;
    if (bytes.size() % kUnitBytes != 0)
        return false;
    for (qsizetype pos = 0; pos < bytes.size(); pos += kUnitBytes) {
        const void* unit = bytes.data() + pos;
        const char32_t code = littleEndian ? qFromLittleEndian<quint32>(unit) : qFromBigEndian<quint32>(unit);
        if (code > kLastCodePoint || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return DecodeWithQt(bytes, littleEndian ? QStringConverter::Utf32LE : QStringConverter::Utf32BE, text);
}

bool DecodeAscii(QByteArrayView bytes, QString& text)
{
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            return false;
    }
    text = QString::fromLatin1(bytes);
    return true;
}

bool DecodeAs(QByteArrayView bytes, EXmlEncoding encoding, QString& text)
{
    switch (encoding) {
    case EXmlEncoding::Utf8:
        return DecodeWithQt(bytes, QStringConverter::Utf8, text);
    case EXmlEncoding::Utf16LE:
        return DecodeUtf16(bytes, QStringConverter::Utf16LE, text);
    case EXmlEncoding::Utf16BE:
        return DecodeUtf16(bytes, QStringConverter::Utf16BE, text);
    case EXmlEncoding::Utf32LE:
        return DecodeUtf32(bytes, true, text);
    case EXmlEncoding::Utf32BE:
        return DecodeUtf32(bytes, false, text);
    case EXmlEncoding::Latin1:
        text = QString::fromLatin1(bytes);
        return true;
    case EXmlEncoding::Windows1252:
        return DecodeWindows1252(bytes, text);
    case EXmlEncoding::Ascii:
        return DecodeAscii(bytes, text);
    }
    return false;
}

SXmlDecoded Decode(QByteArrayView bytes, EXmlEncoding encoding)
{
    SXmlDecoded result;
    result.encoding = encoding;
    QString text;
    if (DecodeAs(bytes, encoding, text) && !HoldsZeroCharacter(text)) {
        result.status = EXmlDecoding::Decoded;
        result.text = std::move(text);
    }
    return result;
}

} // namespace

QString EncodingName(EXmlEncoding encoding)
{
    switch (encoding) {
    case EXmlEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case EXmlEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case EXmlEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case EXmlEncoding::Utf32LE:
        return QStringLiteral("UTF-32LE");
    case EXmlEncoding::Utf32BE:
        return QStringLiteral("UTF-32BE");
    case EXmlEncoding::Latin1:
        return QStringLiteral("ISO-8859-1");
    case EXmlEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    case EXmlEncoding::Ascii:
        return QStringLiteral("US-ASCII");
    }
    return QString();
}

bool EncodingForName(QByteArrayView name, EXmlEncoding& encoding)
{
    const QByteArray lower = name.toByteArray().toLower();
    for (const SNamedEncoding& known : kEncodingNames) {
        if (lower == known.name) {
            encoding = known.encoding;
            return true;
        }
    }
    return false;
}

bool DecodeWindows1252(QByteArrayView bytes, QString& text)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* write = reinterpret_cast<char16_t*>(out.data());
    for (const char byte : bytes) {
        const unsigned char code = static_cast<unsigned char>(byte);
        const qsizetype high = code - kWindows1252HighFirst;
        if (high >= 0 && high < static_cast<qsizetype>(kWindows1252High.size())) {
            const char16_t mapped = kWindows1252High[static_cast<size_t>(high)];
            if (mapped == 0)
                return false;
            *write++ = mapped;
        } else {
            *write++ = code;
        }
    }
    text = std::move(out);
    return true;
}

SXmlDecoded DecodeXmlDocument(QByteArrayView bytes)
{
    for (const SMark& mark : kByteOrderMarks) {
        if (StartsWith(bytes, mark.bytes))
            return Decode(bytes.sliced(mark.bytes.size()), mark.encoding);
    }
    for (const SMark& start : kWideDeclarationStarts) {
        if (StartsWith(bytes, start.bytes))
            return Decode(bytes, start.encoding);
    }

    const std::optional<QByteArrayView> declared = DeclaredEncoding(bytes);
    if (!declared)
        return Decode(bytes, EXmlEncoding::Utf8);
    EXmlEncoding encoding = EXmlEncoding::Utf8;
    if (!EncodingForName(*declared, encoding)) {
        SXmlDecoded unknown;
        unknown.status = EXmlDecoding::UnknownEncoding;
        unknown.declaredName = QString::fromLatin1(declared->first(std::min(declared->size(), kMaxEncodingNameLength)));
        return unknown;
    }
    if (IsWide(encoding)) {
        // The declaration was just read one byte per character, so the document is not in the
        // wider encoding it names.
        SXmlDecoded contradiction;
        contradiction.encoding = encoding;
        return contradiction;
    }
    return Decode(bytes, encoding);
}
