#include "tests/support/Desktop.h"

namespace korvane::testbed {

std::vector<std::string> onOwnDesktop(const std::vector<std::string>& argv)
{
    std::vector<std::string> command{"xvfb-run", "-a", "-s", "-screen 0 1280x800x24 -noreset", "dbus-run-session", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

} // namespace korvane::testbed
