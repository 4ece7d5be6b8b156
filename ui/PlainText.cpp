#include "ui/PlainText.h"

#include <QTextDocument>

QString PlainToolTip(const QString& text)
{
    // Text that Qt would not take for markup is shown as it is already; the rest is escaped
    // into markup that shows the same characters, line breaks and blanks, and names nothing.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}
