#pragma once

#include <QString>

namespace KeLibs {

// A text as a spreadsheet cell may hold it without evaluating it: a text that
// begins with "=", "+", "-", "@", a tab or a carriage return is a formula to
// a spreadsheet, so it gets a leading "'" (which the spreadsheet shows as
// text and does not evaluate); every other text is returned as it is. For
// each field of an export meant to be opened in a spreadsheet (CSV).
QString spreadsheetText(const QString& text);

} // namespace KeLibs
