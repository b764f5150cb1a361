#pragma once

#include <QString>

#include <optional>

class QByteArray;

namespace KeLibs {

// The text of a response body: decoded by the charset its Content-Type names,
// else by its byte-order mark (dropped), else as UTF-8 with malformed bytes as
// U+FFFD. None when the named charset is unknown.
std::optional<QString> decodePageText(const QByteArray& contentType, const QByteArray& body);

// The charset parameter of a Content-Type value, unquoted; empty when it names none.
QByteArray charsetOf(const QByteArray& contentType);

} // namespace KeLibs
