#include "libs/UserAgent.h"

#include "libs/HttpWhiteSpace.h"

#include <QString>

namespace KeLibs {

namespace {

bool isTokenChar(char16_t c)
{
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return true;
    switch (c) {
    case u'!': case u'#': case u'$': case u'%': case u'&': case u'\'': case u'*': case u'+':
    case u'-': case u'.': case u'^': case u'_': case u'`': case u'|': case u'~':
        return true;
    default:
        return false;
    }
}

bool isCommentText(char16_t c)
{
    return isHttpWhiteSpace(c) || (c >= 0x21 && c <= 0x27) || (c >= 0x2A && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
}

bool isVisible(char16_t c)
{
    return c >= 0x21 && c <= 0x7E;
}

class Reader {
public:
    explicit Reader(const QString& text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    char16_t peek() const { return text_[at_].unicode(); }

    bool token()
    {
        const qsizetype start = at_;
        while (!atEnd() && isTokenChar(peek()))
            ++at_;
        return at_ > start;
    }

    // product = token ["/" token]
    bool product()
    {
        if (!token())
            return false;
        if (atEnd() || peek() != u'/')
            return true;
        ++at_;
        return token();
    }

    // comment = "(" *(ctext / quoted-pair / comment) ")", nested to a sane depth.
    bool comment(int depth = 0)
    {
        if (depth > 32 || atEnd() || peek() != u'(')
            return false;
        ++at_;
        while (!atEnd()) {
            const char16_t c = peek();
            if (c == u')') {
                ++at_;
                return true;
            }
            if (c == u'(') {
                if (!comment(depth + 1))
                    return false;
                continue;
            }
            if (c == u'\\') {
                ++at_;
                if (atEnd() || !(isHttpWhiteSpace(peek()) || isVisible(peek())))
                    return false;
                ++at_;
                continue;
            }
            if (!isCommentText(c))
                return false;
            ++at_;
        }
        return false;
    }

    bool whiteSpace()
    {
        const qsizetype start = at_;
        while (!atEnd() && isHttpWhiteSpace(peek()))
            ++at_;
        return at_ > start;
    }

private:
    const QString& text_;
    qsizetype at_ = 0;
};

} // namespace

// User-Agent = product *( RWS ( product / comment ) )
bool isValidUserAgent(const QString& value)
{
    Reader reader(value);
    if (!reader.product())
        return false;
    while (!reader.atEnd()) {
        if (!reader.whiteSpace() || reader.atEnd())
            return false;
        const bool ok = reader.peek() == u'(' ? reader.comment() : reader.product();
        if (!ok)
            return false;
    }
    return true;
}

} // namespace KeLibs
