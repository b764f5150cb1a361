#pragma once

#include <QString>
#include <QStringList>

namespace korvane {

// What the command line asks for: start the window, or print and end.
struct CommandLineOutcome {
    bool startWindow = true;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};

// korvane's options (--help, --version), read before any application object
// exists so that they need no display. Qt's own options (-platform, -style,
// ...) are accepted and left to the application object; other arguments are
// the launch's argument string.
class CommandLine {
public:
    CommandLine() = delete;

    // `arguments` as the process got them, the program's name first.
    // Exit codes: 0 after --help or --version, 2 for an unknown option.
    static CommandLineOutcome parse(const QStringList& arguments, const QString& version);
};

} // namespace korvane
