// The dev host: plays the classroom client around the built plugin.
#include "commandline.h"
#include "enginesetup.h"
#include "hostoptions.h"
#include "hostrun.h"
#include "lesson/lessonscript.h"

#include <QApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    prepareEngine();
    HostOptions options;
    LessonScript script;
    QString modulePath;
    const int refused = CommandLine::read(argc, argv, options, script, &modulePath);
    if (refused >= 0)
        return refused;
    std::vector<char *> engineArguments = CommandLine::engineArguments(argc, argv);
    int engineArgumentCount = int(engineArguments.size()) - 1;
    QApplication app(engineArgumentCount, engineArguments.data());
    QApplication::setApplicationName(QStringLiteral("tamsel-devhost"));
    // The plugin's debug lines repeat what the traffic shows.
    if (!options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ntamsel.*.debug=false"));

    // Read before the engine starts, which happens with the first page. Loopback only:
    // the port hands the pages to whoever connects. Without the option there is none,
    // whatever the environment said.
    if (options.remoteDebuggingPort > 0)
        qputenv("QTWEBENGINE_REMOTE_DEBUGGING", "127.0.0.1:" + QByteArray::number(options.remoteDebuggingPort));
    // The engine's own switch: it applies to loopback hosts only.
    if (options.allowInsecureLocalhost)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --allow-insecure-localhost");

    HostRun run(options, script);
    if (!run.prepare(modulePath))
        return 2;
    run.start();
    return run.finish(app.exec());
}
