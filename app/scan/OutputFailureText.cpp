#include "app/scan/OutputFailureText.h"

#include <cstring>

namespace korvane::scan {

QString outputFailureText(int error)
{
    return QStringLiteral("could not write the output: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace korvane::scan
