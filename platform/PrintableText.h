#pragma once
#include <QJsonObject>
#include <QString>

// Text that came from outside (a device's name, a logger's identity line, a path, a field of a
// stored record) made safe to show on a terminal or in one line of a table: every control
// character is taken out, so none of it can move the cursor, retitle the window or start an
// escape sequence, and a line stays one line.
// - Line breaks and tabs become one space each, so that words do not run together.
// - Every other control character (C0, DEL, C1) and the explicit bidirectional embeddings,
//   overrides and isolates (which can make a name read backwards) is dropped. The implicit
//   marks (LRM, RLM, ALM) stay: they can only nudge the order of neutral characters next to
//   them, and right-to-left names need them.
// - With maxLength >= 0 the result is cut to at most that many characters, the last one then
//   being an ellipsis, so an unbounded field cannot widen a table or a line without end.
QString PrintableText(const QString& text, qsizetype maxLength = -1);

// The same for a text of several lines (a status text, a table): its line breaks, "\n" and
// "\r\n", and its tabs stay; a carriage return of its own, which would let a line overwrite
// the one shown, becomes a space, as vertical tabs and form feeds do.
QString PrintableLines(const QString& text);

// `object` as one line of compact JSON, without a line break, in which every character that
// PrintableText drops is written as a \u escape: the same values for a JSON reader, and nothing
// that steers a terminal the line is shown on. (The JSON writer escapes C0 controls itself but
// writes DEL, C1 controls and bidirectional overrides as they are.)
QString PrintableJsonLine(const QJsonObject& object);
