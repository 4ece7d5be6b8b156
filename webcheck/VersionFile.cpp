/*
 * Turns the fetched bytes into SWebCheckResults: the body is decoded as a whole and loaded as XML,
 * and three groups are each looked up from the root after a Rewind. Numbers are cut by hand into
 * an ASCII prefix and then parsed by std::from_chars, so the result does not depend on the locale.
 * Each path records in out.m_check why reading stopped, or that a usable version was found.
 */
#include "webcheck/VersionFile.h"

#include "catalogue/ModelTable.h"
#include "webcheck/XmlEncoding.h"
#include "webcheck/XmlReader.h"

#include <charconv>
#include <string>

namespace {

bool IsBlank(QChar ch)
{
    const char16_t c = ch.unicode();
    // The six characters C's isspace accepts in the default locale.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool IsDigit(const QString& text, qsizetype pos)
{
    return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

qsizetype SkipDigits(const QString& text, qsizetype pos)
{
    while (IsDigit(text, pos))
        ++pos;
    return pos;
}

// The longest prefix (after blanks) that reads as [sign] digits [. digits] [e [sign] digits],
// copied as plain ASCII; empty when there are no mantissa digits.
std::string NumberPrefix(const QString& text)
{
    qsizetype pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const qsizetype start = pos;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        ++pos;
    const qsizetype integerStart = pos;
    pos = SkipDigits(text, pos);
    bool hasDigits = pos > integerStart;
    if (pos < text.size() && text[pos] == u'.') {
        const qsizetype fractionStart = pos + 1;
        const qsizetype fractionEnd = SkipDigits(text, fractionStart);
        // A lone point is not a number, but "5." and ".5" both are.
        if (hasDigits || fractionEnd > fractionStart) {
            hasDigits = true;
            pos = fractionEnd;
        }
    }
    if (!hasDigits)
        return std::string();
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype exponent = pos + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        // An exponent without digits is left out: "2e" and "2e+" both read as "2".
        if (IsDigit(text, exponent))
            pos = SkipDigits(text, exponent);
    }
    std::string ascii;
    ascii.reserve(static_cast<size_t>(pos - start));
    for (qsizetype k = start; k < pos; ++k) {
        if (text[k] != u'+') // from_chars takes no plus sign
            ascii.push_back(static_cast<char>(text[k].unicode()));
    }
    return ascii;
}

} // namespace

float VersionFromText(const QString& text)
{
    const std::string number = NumberPrefix(text);
    if (number.empty())
        return 0.0f;
    double value = 0.0;
    // E.g. " 2.05abc" gives the prefix "2.05" and so 2.05, while "1e400" is out of range.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error != std::errc())
        return 0.0f; // too large for any version, or too small to be one
    const float version = static_cast<float>(value);
    // E.g. "12" reads as 12, which is at the ceiling, and "-1" is below 0; both give 0.
    return (version < 0.0f || version >= kVersionCeiling) ? 0.0f : version;
}

bool IsUsableVersion(float version)
{
    return version > 0.0f && version < kVersionCeiling;
}

void ReadVersionFile(const QString& text, SWebCheckResults& out)
{
    CXmlReader reader;
    // Nothing is read then, so out keeps -1.0 and its empty texts.
    if (!reader.LoadText(text)) {
        out.m_check.step = ECheckStep::NotXml;
        out.m_check.subject = reader.LastError();
        return;
    }
    // Its entities are never expanded, but a file that declares any is not a plain version file
    // and is not trusted in part.
    if (reader.HasInternalSubset()) {
        out.m_check.step = ECheckStep::InternalSubset;
        return;
    }

    if (reader.FindChild(QStringLiteral("Company_Info"))) {
        reader.EnterChild();
        if (reader.FindChild(QStringLiteral("Support_Info"))) {
            reader.EnterChild();
            if (reader.FindChild(QStringLiteral("Software_Support_Email")))
                out.m_strSupportEmail = reader.ChildText();
        }
    }

    // The lookups above leave the reader inside Company_Info; rewinding lets Program_Info be found
    // from the root whatever the group order.
    reader.Rewind();
    bool usableVersion = false;
    if (reader.FindChild(QStringLiteral("Program_Info"))) {
        reader.EnterChild();
        if (reader.FindChild(QStringLiteral("Program_Version"))) {
            // A Program_Version that is present but unusable becomes 0.0, while a missing one
            // leaves -1.0; CheckDetailText words these two cases differently.
            out.m_fUpdaterVersion = VersionFromText(reader.ChildText());
            usableVersion = IsUsableVersion(out.m_fUpdaterVersion);
        }
        for (int slot = 0; slot < kOnlineFirmwareSlots; ++slot) {
            const SLoggerModel* model = ModelForOnlineSlot(slot);
            // Slots without a model or without their element keep 0.0, meaning not available; the
            // slots are looked up in slot order after Program_Version.
            if (model && reader.FindChild(QString::fromLatin1(model->onlineKey)))
                out.m_fFirmwareVersion[static_cast<size_t>(slot)] = VersionFromText(reader.ChildText());
        }
    }

    reader.Rewind();
    if (reader.FindChild(QStringLiteral("Web_Info"))) {
        reader.EnterChild();
        if (reader.FindChild(QStringLiteral("Download_URLs"))) {
            reader.EnterChild();
            if (reader.FindChild(QStringLiteral("Primary_Download_URL")))
                out.m_strPrimaryUrl = reader.ChildText();
            if (reader.FindChild(QStringLiteral("Additional_Download_URL_1")))
                out.m_strAdditionalUrl = reader.ChildText();
        }
    }
    // Set only after all groups are read, so the e-mail and addresses are filled in even when the
    // step is NoUsableVersion.
    out.m_check.step = usableVersion ? ECheckStep::VersionRead : ECheckStep::NoUsableVersion;
}

void ReadVersionFileBody(QByteArrayView body, SWebCheckResults& out)
{
    SXmlDecoded decoded = DecodeXmlDocument(body);
    switch (decoded.status) {
    case EXmlDecoding::Decoded:
        // Removing every carriage return makes CRLF files read like LF ones, so no value text ends
        // in a stray carriage return.
        decoded.text.remove(QLatin1Char('\r'));
        ReadVersionFile(decoded.text, out);
        return;
    case EXmlDecoding::UnknownEncoding:
        out.m_check.step = ECheckStep::UnknownEncoding;
        out.m_check.subject = decoded.declaredName;
        return;
    case EXmlDecoding::Undecodable:
        out.m_check.step = ECheckStep::Undecodable;
        // The name fills the "not %1 text" detail.
        out.m_check.subject = EncodingName(decoded.encoding);
        return;
    }
}
