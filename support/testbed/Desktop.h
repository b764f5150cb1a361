#pragma once

#include <string>
#include <vector>

namespace korvane::testbed {

// argv as it runs under an X server (screen WxHxD) and a session bus of its
// own, which the accessibility drivers need. -noreset: the bus's helpers
// connect to the display and leave while korvane starts, and a server that
// resets as its last client leaves refuses korvane in that moment.
std::vector<std::string> onOwnDesktop(const std::vector<std::string>& argv,
                                      const std::string& screen = "1280x800x24");

// Under ThreadSanitizer: Qt and libdbus are built without it, and their own
// threads (X event queue, accessibility bus) would report through the
// allocator and mutex calls they make. Tells TSan in korvane, started from
// here, to ignore them; korvane's own code stays checked. Nothing otherwise.
void ignoreUninstrumentedLibrariesUnderTsan();

} // namespace korvane::testbed
