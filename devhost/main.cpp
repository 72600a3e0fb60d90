// The dev host: plays the classroom client around the built plugin.
#include "classroom.h"
#include "commandline.h"
#include "network/clientchaos.h"
#include "devtoolswindows.h"
#include "lesson/enginepagedriver.h"
#include "enginesetup.h"
#include "hostoptions.h"
#include "lesson/lessonreplay.h"
#include "lesson/lessonreport.h"
#include "lesson/lessonrunner.h"
#include "lesson/lessonscript.h"
#include "mainwindow.h"
#include "pluginmodule.h"
#include "portalconfig.h"
#include "portalscheme.h"
#include "relay/brokerlesson.h"
#include "network/roughnetwork.h"
#include "pagewatch.h"
#include "stage.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficpanel.h"
#include "traffic/trafficrecorder.h"
#include "traffic/windowlog.h"
#include "windowprofiles.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineProfile>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareEngine();
    HostOptions options;
    LessonScript script;
    QString modulePath;
    const int refused = CommandLine::read(argc, argv, options, script, &modulePath);
    if (refused >= 0)
        return refused;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tamsel-devhost"));
    QString message;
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

    // A broker that cannot be used stops the run before any window opens.
    BrokerLesson broker(options.broker);
    if (options.broker.isNetworked() && !broker.check(&message)) {
        err() << "tamsel-devhost: " << message << '\n';
        return 2;
    }

    PluginModule module;
    if (!module.load(modulePath)) {
        err() << "tamsel-devhost: " << module.errorString() << '\n';
        return 2;
    }

    PortalSchemeHandler portal;
    if (!options.serveFolder.isEmpty() && !portal.serveFolder(options.serveFolder)) {
        err() << "tamsel-devhost: --serve: " << options.serveFolder << " cannot be read\n";
        return 2;
    }
    portal.install(QWebEngineProfile::defaultProfile());
    // Declared before the windows: their pages go before the profiles do.
    WindowProfiles profiles;
    profiles.setFolder(options.profileFolder);
    profiles.addSetup([&portal](QWebEngineProfile *profile) { portal.install(profile); });

    TrafficLog traffic;
    traffic.setLimit(options.settings.trafficLogLimit);
    traffic.setSecret(options.settings.token);
    // Printed once settled: a page report still goes ahead of what it caused.
    int printed = 0;
    const auto print = [&traffic, &printed](int upTo) {
        for (printed = qMax(printed, traffic.firstRow()); printed < upTo; ++printed)
            out() << TrafficLog::format(traffic.at(printed)) << Qt::endl;
    };
    if (options.printTraffic)
        QObject::connect(&traffic, &TrafficLog::settled, print);
    PortalConfig portalConfig;
    if (!portalConfig.install(options.settings.portals, &message)) {
        err() << "tamsel-devhost: " << message << '\n';
        return 2;
    }
    TrafficRecorder recorder(&traffic, options.settings.token);
    if (!options.recordPath.isEmpty() && !recorder.open(options.recordPath, &message)) {
        err() << "tamsel-devhost: " << message << '\n';
        return 2;
    }
    // One seed for the network's draws and the chaos: a run can be had again.
    RoughNetwork network(&traffic, options.chaos ? options.chaosSeed : RoughNetwork::DefaultSeed);
    network.setSettings(options.network);
    WindowLog windowLog(&traffic);
    PageWatch pageWatch(&traffic);
    Classroom classroom(options.settings, &traffic, broker.transport());
    // First of all: the window gets its browser before anything looks at its page.
    QObject::connect(&classroom, &Classroom::windowOpened, &profiles,
                     [&profiles, &windowLog, &pageWatch](QWidget *tool, const QString &name) {
                         profiles.give(tool, name);
                         windowLog.watch(tool, name);
                         pageWatch.watch(tool, name);
                     });
    classroom.setNetwork(&network);
    broker.prepare(&classroom);
    if (!classroom.attach(module.plugin()))
        err() << "tamsel-devhost: the plugin's init returned false\n";
    LessonReplay replay(&classroom);
    if (!options.replayPath.isEmpty() && !replay.load(options.replayPath, &message)) {
        err() << "tamsel-devhost: " << message << '\n';
        return 2;
    }
    for (const QString &note : replay.notes())
        err() << "tamsel-devhost: " << note << '\n';
    // A replay brings its own students.
    if (options.replayPath.isEmpty())
        classroom.addSeats(options.students);

    MainWindow window(&classroom, &traffic);
    const WindowLayout &layout = options.settings.layout;
    window.stage()->setWindowMinimumSize(QSize(int(layout.minWidth), int(layout.minHeight)));
    broker.showIn(&window);
    window.setRole(broker.roleText(), options.broker.isNetworked());
    window.resize(1440, 960);
    window.setPageProblems([&pageWatch] { return pageWatch.problems(false); });
    QObject::connect(&pageWatch, &PageWatch::changed, &window, &MainWindow::updateState);
    window.show();

    EnginePageDriver pages;
    QObject::connect(&classroom, &Classroom::windowOpened, &classroom,
                     [&pages](QWidget *tool) { pages.watch(tool); });
    DevToolsWindows devTools;
    devTools.setDock([&window](QWidget *tool, QWidget *tools) { return window.stage()->dockBeside(tool, tools); });
    const auto openDevTools = [&devTools, &classroom](QWidget *tool) {
        devTools.open(tool, classroom.windowTitle(tool));
    };
    if (options.devTools)
        QObject::connect(&classroom, &Classroom::windowOpened, &devTools, openDevTools);
    QObject::connect(window.stage(), &Stage::devToolsRequested, &devTools, openDevTools);
    QObject::connect(window.stage(), &Stage::reloadRequested, &classroom, [&classroom, &traffic, &pages](QWidget *tool) {
        traffic.record(TrafficLog::Crossing::Client, classroom.windowName(tool), QStringLiteral("reload"),
                       QStringLiteral("from the window's menu"));
        traffic.mark();
        pages.reload(tool);
    });
    ClientChaos chaos(&classroom, &pages, &traffic);
    if (options.chaos)
        chaos.start(options.chaosSeed);

    LessonRunner runner(&classroom, &pages);
    runner.setNetwork(&network);
    runner.setDemoPortal(options.playsDemoPortal());
    runner.setChaos(&chaos);
    runner.setPageProblems([&pageWatch] { return pageWatch.problems(); });
    runner.setScreenshot([&window](const QString &path, QString *error) { return window.saveScreenshot(path, error); },
                         options.screenshotPath);
    runner.setInspector([&window](const QString &tool, const QString &call) {
        return window.trafficPanel()->selectLatest(tool, call);
    });
    QObject::connect(&runner, &LessonRunner::stepStarted, [](int number, const QString &action) {
        out() << "step " << number << ": " << action << Qt::endl;
    });
    const auto finished = [&options](bool ok, const QString &text) {
        (ok ? out() : err()) << (ok ? "" : "tamsel-devhost: ") << text << Qt::endl;
        if (options.quitAfter)
            QCoreApplication::exit(ok ? 0 : 1);
    };
    QObject::connect(&runner, &LessonRunner::finished, finished);
    LessonReport report(QFileInfo(options.scriptPath).fileName(), script.steps, &traffic);
    bool reported = false;
    QObject::connect(&runner, &LessonRunner::stepStarted, [&report](int number, const QString &action) {
        report.stepStarted(number, action);
    });
    QObject::connect(&runner, &LessonRunner::finished, [&report, &reported](bool ok, const QString &text) {
        report.finished(ok, text);
        reported = true;
    });
    QObject::connect(&replay, &LessonReplay::finished, finished);

    broker.start();
    if (options.startLesson)
        QTimer::singleShot(0, &classroom, &Classroom::start);
    if (!options.scriptPath.isEmpty())
        runner.run(script.steps);
    if (!options.replayPath.isEmpty())
        QTimer::singleShot(0, &replay, [&replay, &options] { replay.play(options.replaySpeed); });
    const int status = app.exec();
    if (options.printTraffic)
        print(traffic.endRow());
    recorder.flush();
    if (!options.reportPath.isEmpty()) {
        if (!reported)
            report.finished(false, QStringLiteral("the dev host closed before the script ended"));
        if (!report.write(options.reportPath, &message)) {
            err() << "tamsel-devhost: --report: " << message << Qt::endl;
            return 2;
        }
    }
    return status;
}
