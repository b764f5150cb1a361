#pragma once

#include <QString>
#include <QStringList>

namespace KeLibs {

// Cutting texts at a marker. Positions count UTF-16 code units.
class IString {
public:
    IString() = delete;

    // The non-empty pieces of s between non-overlapping occurrences of mark.
    static QStringList Split(const QString& s, const QString& mark);

    // s after the first occurrence of x; s itself when x is empty, and the
    // empty text when x does not occur.
    static QString XToEnd(const QString& s, const QString& x);

    // The last piece Split gives. Throws std::out_of_range when there is none.
    static QString PadEnd(const QString& s, const QString& mark);
};

} // namespace KeLibs
