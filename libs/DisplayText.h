#pragma once

#include <QString>

namespace KeLibs {

// The most code units of one network text that reach a widget; far more than
// any real device name or version, and little enough to lay out at once.
inline constexpr qsizetype DisplayTextLimit = 1024;

// A text from the network as it may be shown on one line: line and tab breaks
// become a space; control characters (a trailing NUL among them) and the
// bidirectional embedding, override, isolate and mark characters are dropped,
// so a name can neither hide parts of itself nor reorder what stands around
// it. A longer result is cut at DisplayTextLimit and ends with "…". Callers
// keep the text as received and show this.
QString displayText(const QString& text);

// A text of many lines as a document keeps it: its line feeds stay, and the
// same characters as above are dropped; nothing is cut.
QString multilineText(const QString& text);

} // namespace KeLibs
