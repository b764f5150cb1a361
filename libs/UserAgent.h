#pragma once

class QString;

namespace KeLibs {

// Whether `value` is a User-Agent field value: product tokens and comments
// separated by white space, in printable ASCII. Anything else, a line break
// above all, must never be sent.
bool isValidUserAgent(const QString& value);

} // namespace KeLibs
