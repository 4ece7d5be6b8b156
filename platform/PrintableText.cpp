#include "platform/PrintableText.h"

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

} // namespace

QString PrintableText(const QString& text, qsizetype maxLength)
{
    QString printable;
    printable.reserve(text.size());
    for (const QChar ch : text) {
        if (IsLineBreakOrTab(ch.unicode()))
            printable += QLatin1Char(' ');
        else if (ch.category() != QChar::Other_Control && !IsBidirectionalControl(ch.unicode()))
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
