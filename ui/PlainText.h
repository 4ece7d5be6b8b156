#pragma once
#include <QString>

// Qt takes a tooltip as rich text whenever it looks like markup, and rich text loads every
// image it names, from any local path (a device or a pipe included). A tooltip whose text may
// come from the network or a file is set through this: it then shows exactly that text.
QString PlainToolTip(const QString& text);
