#pragma once

namespace korvane::scan {

// korvane-scan's exit statuses, as --help and the manual page give them.
enum ExitStatus : int {
    DevicesFound = 0,
    NoDeviceAnswered = 1,
    UsageError = 2,
    NothingSent = 3,     // port in use, no interface, every send failed
    OutputNotWritten = 4, // a write, flush or close of standard output failed
    HistoryUnreadable = 5, // --history, and the device history could not be read
};

} // namespace korvane::scan
