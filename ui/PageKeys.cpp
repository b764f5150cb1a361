#include "ui/PageKeys.h"

namespace korvane::ui {

const PageKeys& pageKeys()
{
    static const PageKeys keys{
        .refresh = {{QStringLiteral("F5"), QStringLiteral("Ctrl+R")}, QStringLiteral("Alt+L")},
        .checkUpdate = {{}, QStringLiteral("Alt+K")},
        .openConsole = {{}, QStringLiteral("Alt+M")},
        .search = {{QStringLiteral("Ctrl+F")}, QStringLiteral("Alt+T")},
        .quit = {QStringLiteral("Ctrl+Q")},
        .copyAddress = QStringLiteral("Ctrl+C"),
        .exportList = QStringLiteral("Ctrl+E"),
    };
    return keys;
}

} // namespace korvane::ui
