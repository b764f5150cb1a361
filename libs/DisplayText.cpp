#include "libs/DisplayText.h"

#include <algorithm>

namespace KeLibs {

namespace {

bool breaksTheLine(char16_t c)
{
    switch (c) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool isBidiControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E)    // embeddings, pop, overrides
        || (c >= 0x2066 && c <= 0x2069)    // isolates and their pop
        || c == 0x200E || c == 0x200F      // left-to-right and right-to-left marks
        || c == 0x061C;                    // Arabic letter mark
}

QString cut(QString shown)
{
    qsizetype end = DisplayTextLimit - 1; // room for the ellipsis
    if (shown[end - 1].isHighSurrogate())
        --end; // never half a character
    shown.truncate(end);
    shown.append(u'\u2026');
    return shown;
}

bool isDropped(QChar c)
{
    return c.category() == QChar::Other_Control || isBidiControl(c.unicode());
}

} // namespace

QString displayText(const QString& text)
{
    QString shown;
    shown.reserve(std::min(text.size(), DisplayTextLimit + 1));
    for (const QChar c : text) {
        if (breaksTheLine(c.unicode())) {
            shown.append(u' ');
            continue;
        }
        if (isDropped(c))
            continue;
        shown.append(c);
        if (shown.size() > DisplayTextLimit)
            return cut(shown);
    }
    return shown;
}

QString multilineText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || !isDropped(c))
            kept.append(c);
    }
    return kept;
}

} // namespace KeLibs
