#pragma once

#include <QString>

namespace korvane::scan {

// The line said when standard output could not be written, naming the
// errno value of the write, flush or close that failed.
QString outputFailureText(int error);

} // namespace korvane::scan
