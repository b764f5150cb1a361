#include "libs/IString.h"

#include <stdexcept>

namespace KeLibs {

QStringList IString::Split(const QString& s, const QString& mark)
{
    if (s.isEmpty())
        return {};
    if (mark.isEmpty())
        return {s};
    return s.split(mark, Qt::SkipEmptyParts, Qt::CaseSensitive);
}

QString IString::XToEnd(const QString& s, const QString& x)
{
    const qsizetype at = s.indexOf(x, 0, Qt::CaseSensitive);
    if (at < 0)
        return QString("");
    return s.mid(at + x.size());
}

QString IString::PadEnd(const QString& s, const QString& mark)
{
    const QStringList pieces = Split(s, mark);
    if (pieces.isEmpty())
        throw std::out_of_range("PadEnd: the text has no piece");
    return pieces.last();
}

} // namespace KeLibs
