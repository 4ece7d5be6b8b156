#pragma once
#include <QString>

// Text that came from outside (a device's name, a logger's identity line, a path, a field of a
// stored record) made safe to show on a terminal or in one line of a table: every control
// character is taken out, so none of it can move the cursor, retitle the window or start an
// escape sequence, and a line stays one line.
// - Line breaks and tabs become one space each, so that words do not run together.
// - Every other control character (C0, DEL, C1) and the explicit bidirectional embeddings,
//   overrides and isolates (which can make a name read backwards) is dropped.
// - With maxLength >= 0 the result is cut to at most that many characters, the last one then
//   being an ellipsis, so an unbounded field cannot widen a table or a line without end.
QString PrintableText(const QString& text, qsizetype maxLength = -1);
