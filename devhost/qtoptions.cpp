/*
 * Declares Qt's own command-line options to the parser, which would otherwise report them as
 * unknown.
 */
#include "qtoptions.h"

#include <QCommandLineParser>

namespace QtOptions {

void addTo(QCommandLineParser &parser)
{
    const char *const valued[] = {"platform", "platformpluginpath", "platformtheme", "qwindowgeometry",
                                  "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                                  "stylesheet", "name", "visual", "ncols", "cmap", "icon", "qmljsdebugger"};
    const char *const flags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char *name : valued) {
        // The value name makes the parser take the next argument as the option's value: in
        // "-platform offscreen", offscreen would otherwise be left over as a positional argument.
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option{QLatin1String(name), QString()};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

} // namespace QtOptions
