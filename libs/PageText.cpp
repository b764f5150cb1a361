#include "libs/PageText.h"

#include "libs/HttpWhiteSpace.h"

#include <QByteArray>
#include <QStringDecoder>

namespace KeLibs {

namespace {

QByteArray trimmed(QByteArrayView text)
{
    qsizetype at = 0;
    qsizetype end = text.size();
    while (at < end && isHttpWhiteSpace(static_cast<unsigned char>(text[at])))
        ++at;
    while (end > at && isHttpWhiteSpace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.sliced(at, end - at).toByteArray();
}

// A parameter value: a token, or a quoted string with its escapes undone.
QByteArray parameterValue(QByteArrayView raw)
{
    if (!raw.startsWith('"'))
        return trimmed(raw);
    QByteArray value;
    for (qsizetype at = 1; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c == '"')
            break;
        if (c == '\\' && at + 1 < raw.size())
            ++at;
        value += raw[at];
    }
    return value;
}

// Parameters after the media type, split at semicolons outside quoted strings.
template <class Visit>
void forEachParameter(QByteArrayView contentType, Visit visit)
{
    bool quoted = false;
    qsizetype start = -1;
    for (qsizetype at = 0; at <= contentType.size(); ++at) {
        const bool end = at == contentType.size();
        const char c = end ? ';' : contentType[at];
        if (quoted) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (c != ';')
            continue;
        if (start >= 0)
            visit(contentType.sliced(start, at - start));
        start = at + 1;
    }
}

bool isCharsetNameChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'
        || c == '.' || c == ':' || c == '+';
}

} // namespace

QByteArray charsetOf(const QByteArray& contentType)
{
    QByteArray charset;
    forEachParameter(contentType, [&](QByteArrayView parameter) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || !charset.isEmpty())
            return;
        if (trimmed(parameter.first(equals)).compare("charset", Qt::CaseInsensitive) != 0)
            return;
        charset = trimmed(parameterValue(trimmed(parameter.sliced(equals + 1))));
    });
    return charset;
}

std::optional<QString> decodePageText(const QByteArray& contentType, const QByteArray& body)
{
    const QByteArray charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        // Only registry-style names reach the decoder, so no converter suffix or
        // path syntax is ever read from the network.
        for (const char c : charset) {
            if (!isCharsetNameChar(c))
                return std::nullopt;
        }
        QStringDecoder decoder(charset.constData());
        if (!decoder.isValid())
            return std::nullopt;
        return QString(decoder.decode(body));
    }
    const auto marked = QStringConverter::encodingForData(body);
    QStringDecoder decoder(marked.value_or(QStringConverter::Utf8));
    return QString(decoder.decode(body));
}

} // namespace KeLibs
