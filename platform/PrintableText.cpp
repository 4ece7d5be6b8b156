#include "platform/PrintableText.h"

#include <QJsonDocument>

namespace {

bool IsLineBreakOrTab(char16_t unit)
{
    return unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r';
}

// U+202A..U+202E (embeddings, overrides, pop) and U+2066..U+2069 (isolates).
bool IsBidirectionalControl(char16_t unit)
{
    return (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069);
}

// What may steer a terminal: C0, DEL and C1 (the category of all three), and the bidirectional
// controls.
bool IsUnprintable(QChar ch)
{
    return ch.category() == QChar::Other_Control || IsBidirectionalControl(ch.unicode());
}

} // namespace

QString PrintableText(const QString& text, qsizetype maxLength)
{
    QString printable;
    printable.reserve(text.size());
    for (const QChar ch : text) {
        if (IsLineBreakOrTab(ch.unicode()))
            printable += QLatin1Char(' ');
        else if (!IsUnprintable(ch))
            printable += ch;
    }
    if (maxLength >= 0 && printable.size() > maxLength) {
        printable.truncate(maxLength > 0 ? maxLength - 1 : 0);
        // A cut between the two halves of a surrogate pair would leave half a character.
        if (!printable.isEmpty() && printable.back().isHighSurrogate())
            printable.chop(1);
        if (maxLength > 0)
            printable += QChar(0x2026);
    }
    return printable;
}

QString PrintableLines(const QString& text)
{
    QString printable;
    printable.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const bool kept = ch == QLatin1Char('\n') || ch == QLatin1Char('\t') ||
                          (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'));
        if (kept)
            printable += ch;
        else if (IsLineBreakOrTab(ch.unicode()))
            printable += QLatin1Char(' ');
        else if (!IsUnprintable(ch))
            printable += ch;
    }
    return printable;
}

QString PrintableJsonLine(const QJsonObject& object)
{
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString printable;
    printable.reserve(json.size());
    // Outside its strings compact JSON is plain ASCII, so every such character stands in a
    // string, where an escape means the same.
    for (const QChar ch : json) {
        if (IsUnprintable(ch))
            printable += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
            printable += ch;
    }
    return printable;
}
