#pragma once

namespace korvane::platform {

// Names the calling thread as top, gdb and perf show it: "korvane-" and a
// role of at most seven letters, since the kernel keeps fifteen.
void nameThisThread(const char* role);

} // namespace korvane::platform
