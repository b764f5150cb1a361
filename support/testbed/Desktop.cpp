#include "support/testbed/Desktop.h"

#include <cstdlib>

namespace korvane::testbed {

std::vector<std::string> onOwnDesktop(const std::vector<std::string>& argv, const std::string& screen)
{
    std::vector<std::string> command{KORVANE_OWN_DISPLAY, "-screen", "0", screen, "-noreset", "--", "dbus-run-session", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

void ignoreUninstrumentedLibrariesUnderTsan()
{
#if defined(__SANITIZE_THREAD__)
    const char* current = std::getenv("TSAN_OPTIONS");
    const std::string options = current ? current : "";
    if (options.find("ignore_noninstrumented_modules") == std::string::npos)
        ::setenv("TSAN_OPTIONS", (options + " ignore_noninstrumented_modules=1").c_str(), 1);
#endif
}

} // namespace korvane::testbed
