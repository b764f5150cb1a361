#include "XClipboard.h"

#include "EventWait.h"

#include <QProcess>

std::optional<QString> readByAnotherProgram(const char* selection)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QString::fromLatin1(selection)});
    if (!waitFor([&] { return xclip.state() == QProcess::NotRunning; }))
        return std::nullopt;
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}
