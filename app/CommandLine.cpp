#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace korvane {

namespace {

constexpr int UsageError = 2;

struct QtOption {
    const char* name;
    bool takesValue;
};

// The options QGuiApplication, QApplication and the X11 platform read
// themselves (qt6options(7)); they reach the application object untouched.
constexpr QtOption QT_OPTIONS[] = {
    {"platform", true},      {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},      {"qwindowtitle", true},  {"session", true},
    {"display", true},       {"geometry", true},           {"name", true},          {"title", true},
    {"style", true},         {"stylesheet", true},         {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false},  {"nograb", false},            {"dograb", false},       {"sync", false},
};

// Without an application object the parser cannot name the program, nor list
// Qt's options for --help-all.
QString helpOf(const QCommandLineParser& parser, bool withQtOptions)
{
    QString text = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("korvane"));
    if (!withQtOptions)
        return text;
    text += QStringLiteral("\nQt options (qt6options(7)):\n");
    for (const QtOption& qt : QT_OPTIONS)
        text += QStringLiteral("  -%1%2\n")
                    .arg(QString::fromLatin1(qt.name), qt.takesValue ? QStringLiteral(" <value>") : QString());
    return text;
}

} // namespace

CommandLineOutcome CommandLine::parse(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    // Qt's options are single-dash words (-platform offscreen).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Finds devices on the local network (UDP port 2689) and opens their web consoles."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    for (const QtOption& qt : QT_OPTIONS) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString(),
                                  qt.takesValue ? QStringLiteral("value") : QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.addPositionalArgument(QStringLiteral("argument"),
                                 QStringLiteral("Handed to the running korvane window; not read."),
                                 QStringLiteral("[argument...]"));

    if (!parser.parse(arguments))
        return {false, UsageError, {},
                QStringLiteral("korvane: %1\n\n%2").arg(parser.errorText(), helpOf(parser, false))};
    const bool helpAll = parser.isSet(QStringLiteral("help-all"));
    if (parser.isSet(help) || helpAll)
        return {false, 0, helpOf(parser, helpAll), {}};
    if (parser.isSet(versionOption))
        return {false, 0, QStringLiteral("korvane %1\n").arg(version), {}};
    return {};
}

} // namespace korvane
