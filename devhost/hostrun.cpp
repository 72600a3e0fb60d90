/*
 * Builds a dev host run, starts it and settles its exit status. prepare() loads the plugin module
 * through the lesson process, then hands the one traffic log to the recorder, the network, the
 * watchers, the window, the chaos and the report, which makes the log the state they share.
 * Signals from the seats, the stage, the runner and the replay are wired to those parts by raw
 * pointers that the unique_ptr members keep alive. prepare() must succeed before start(), and
 * finish() follows the event loop, using the log, the recorder and the report that prepare() made.
 */
#include "hostrun.h"

#include "browserrun.h"
#include "classroom/classroom.h"
#include "classroom/portalconfig.h"
#include "closingwindows.h"
#include "devtoolswindows.h"
#include "hostoptions.h"
#include "lesson/clientchaos.h"
#include "enginepagedriver.h"
#include "lesson/lessonprocess.h"
#include "lesson/lessonreplay.h"
#include "lesson/lessonreport.h"
#include "lesson/lessonrunner.h"
#include "lesson/lessonscript.h"
#include "mainwindow.h"
#include "network/roughnetwork.h"
#include "pagewatch.h"
#include "portalreloader.h"
#include "portalscheme.h"
#include "resourcewatch.h"
#include "stage.h"
#include "teacherreadywatch.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficpanel.h"
#include "traffic/trafficrecorder.h"
#include "windowlog.h"
#include "windowprofiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineProfile>

namespace {

QTextStream &out()
{
    // One stream serves every caller, so buffered text keeps its order; a line ended with a plain
    // '\n' may wait in the buffer until a later Qt::endl flushes it.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns false whatever the message, so a caller can print and fail in one expression, as in
// "return refuse(...)" or "ok || refuse(...)".
bool refuse(const QString &message)
{
    err() << "tamsel-devhost: " << message << '\n';
    return false;
}

} // namespace

// Both arguments are kept as references, not copied: the caller must keep the options and the
// script alive for as long as this object.
HostRun::HostRun(const HostOptions &options, const LessonScript &script)
    : m_options(options)
    , m_script(script)
{
}

// Defaulted here and not in the header, where the members' types are only declared: unique_ptr
// needs the complete types to delete them.
HostRun::~HostRun() = default;

bool HostRun::prepare(const QString &modulePath)
{
    // The string behind message is shared by the steps below and by the helpers; it is read only
    // after one of them has failed.
    QString problem;
    QString *message = &problem;
    // A broker that cannot be used stops the run before any window opens.
    m_lesson = std::make_unique<LessonProcess>(m_options.settings, m_options.broker);
    // check() can succeed and still leave a note, which is printed without stopping the run.
    // load() is not tried when check() fails.
    QString note;
    if (!m_lesson->check(message, &note) || !m_lesson->load(modulePath, message))
        return refuse(*message);
    if (!note.isEmpty())
        err() << "tamsel-devhost: " << note << Qt::endl;

    m_browser = std::make_unique<BrowserRun>(m_options);
    if (!m_browser->prepare(message))
        return refuse(*message);

    m_portal = std::make_unique<PortalSchemeHandler>();
    if (!m_options.serveFolder.isEmpty() && !m_portal->serveFolder(m_options.serveFolder))
        return refuse(QStringLiteral("--serve: %1 cannot be read").arg(m_options.serveFolder));
    // The default profile gets the portal scheme here, and named profiles get it through the setup
    // below. That setup holds a bare pointer to the handler, which outlives the profiles because
    // it is declared before them.
    m_portal->install(QWebEngineProfile::defaultProfile());
    m_profiles = std::make_unique<WindowProfiles>();
    m_profiles->setFolder(m_options.profileFolder);
    m_profiles->addSetup([portal = m_portal.get()](QWebEngineProfile *profile, const QString &name) {
        portal->install(profile, name);
    });

    TrafficLog *traffic = m_lesson->startTraffic();
    // Set before the classroom is opened and the plugin attached, so what those record already
    // falls under the limits and the secret.
    traffic->setLimit(m_options.settings.trafficLogLimit);
    traffic->setCharLimit(m_options.settings.trafficLogChars);
    traffic->setSecret(m_options.settings.token);
    // Printed once settled: a page report still goes ahead of what it caused.
    if (m_options.printTraffic)
        QObject::connect(traffic, &TrafficLog::settled, [this](int upTo) { printTraffic(upTo); });
    m_portalConfig = std::make_unique<PortalConfig>();
    if (!m_portalConfig->install(m_browser->portals(), message))
        return refuse(*message);
    // Made even when nothing is to be recorded, since finish() flushes it without asking; only
    // open() depends on a path.
    m_recorder = std::make_unique<TrafficRecorder>(traffic, m_options.settings.token);
    if (!m_options.recordPath.isEmpty() && !m_recorder->open(m_options.recordPath, message))
        return refuse(*message);

    // The helper has already printed its reason through refuse(), so calling that again here would
    // print it twice.
    if (!prepareClassroom(message))
        return false;
    prepareWindow();
    prepareRunner();
    // Comes last because it takes the classroom, the page driver, the network and the chaos, which
    // the three helpers above have made.
    return m_browser->openControl(m_lesson->classroom(), pages(), m_network.get(), m_chaos.get(), m_lesson->traffic(),
                                  [watch = m_pageWatch.get()] { return watch->problems(); }, message)
           || refuse(*message);
}

bool HostRun::prepareClassroom(QString *message)
{
    // One seed for the network's draws and the chaos: a run can be had again.
    m_network = std::make_unique<RoughNetwork>(m_lesson->traffic(),
                                               m_options.chaos ? m_options.chaosSeed : RoughNetwork::DefaultSeed);
    m_network->setSettings(m_options.network);
    // The watchers must exist before the first window opens, as the windowOpened handler below
    // uses them without a null check.
    m_windowLog = std::make_unique<WindowLog>(m_lesson->traffic());
    m_pageWatch = std::make_unique<PageWatch>(m_lesson->traffic());
    m_teacherReady = std::make_unique<TeacherReadyWatch>(m_lesson->traffic());
    m_resources = std::make_unique<ResourceWatch>(m_lesson->traffic());
    m_resources->watchPortal(m_portal.get());
    Classroom *classroom = m_lesson->openClassroom();
    ClassroomSeats *seats = classroom->seats();
    // First of all: the window gets its browser before anything looks at its page.
    QObject::connect(seats, &ClassroomSeats::windowOpened, m_profiles.get(),
                     [this](QWidget *tool, const QString &name) {
                         m_profiles->give(tool, name);
                         m_windowLog->watch(tool, name);
                         m_pageWatch->watch(tool, name);
                         m_teacherReady->watch(tool, name);
                         m_resources->watch(tool, name);
                     });
    seats->setNetwork(m_network.get());
    // Attached only after the windowOpened handler and the network are in place, so a window
    // opened from here on meets both. A false return is reported, but the run goes on.
    if (!m_lesson->attach())
        err() << "tamsel-devhost: the plugin's init returned false\n";
    // Made without a recording too: prepareRunner() connects to its finished signal in either
    // case.
    m_replay = std::make_unique<LessonReplay>(classroom);
    if (!m_options.replayPath.isEmpty() && !m_replay->load(m_options.replayPath, message))
        return refuse(*message);
    for (const QString &note : m_replay->notes())
        err() << "tamsel-devhost: " << note << '\n';
    // A replay brings its own students.
    if (m_options.replayPath.isEmpty())
        classroom->addSeats(m_options.students);
    return true;
}

void HostRun::prepareWindow()
{
    m_window = std::make_unique<MainWindow>(m_lesson->classroom(), m_lesson->traffic());
    const WindowLayout &layout = m_options.settings.layout;
    m_window->stage()->setWindowMinimumSize(QSize(int(layout.minWidth), int(layout.minHeight)));
    m_window->showBroker(m_lesson->broker());
    m_window->resize(1440, 960);
    m_window->setPageProblems([watch = m_pageWatch.get()] { return watch->problems(false); });
    QObject::connect(m_pageWatch.get(), &PageWatch::changed, m_window.get(), &MainWindow::updateState);
    m_window->show();

    ClassroomSeats *seats = m_lesson->classroom()->seats();
    // Without --browser, pages() returns this driver, so it has to be made before the reloader,
    // the chaos and the runner ask for it; earlier they would be given null.
    m_pages = std::make_unique<EnginePageDriver>();
    QObject::connect(seats, &ClassroomSeats::windowOpened, m_lesson->classroom(),
                     [pages = m_pages.get()](QWidget *tool) { pages->watch(tool); });
    m_closing = std::make_unique<ClosingWindows>(m_lesson->traffic());
    seats->setRetire([closing = m_closing.get()](QWidget *tool, const QString &name) { closing->retire(tool, name); });
    m_devTools = std::make_unique<DevToolsWindows>();
    m_devTools->setDock([stage = m_window->stage()](QWidget *tool, QWidget *tools) {
        return stage->dockBeside(tool, tools);
    });
    // One handler for two signals: each window as it opens, if the option is set, and a request
    // made on the stage at any time.
    const auto openDevTools = [devTools = m_devTools.get(), seats](QWidget *tool) {
        devTools->open(tool, seats->windowTitle(tool));
    };
    if (m_options.devTools)
        QObject::connect(seats, &ClassroomSeats::windowOpened, m_devTools.get(), openDevTools);
    m_reloader = std::make_unique<PortalReloader>(seats, pages(), m_lesson->traffic());
    QObject::connect(m_portal.get(), &PortalSchemeHandler::served, m_reloader.get(), &PortalReloader::served);
    m_browser->watch(m_lesson->classroom(), m_lesson->traffic(), m_reloader.get());
    QObject::connect(m_window->stage(), &Stage::devToolsRequested, m_devTools.get(), openDevTools);
    QObject::connect(m_window->stage(), &Stage::reloadRequested, m_lesson->classroom(),
                     [seats, traffic = m_lesson->traffic(), pages = pages()](QWidget *tool) {
                         // Recorded before the reload is asked for, so the log shows the cause
                         // ahead of the traffic that follows from it.
                         traffic->record(TrafficLog::Crossing::Client, seats->windowName(tool),
                                         QStringLiteral("reload"), QStringLiteral("from the window's menu"));
                         traffic->mark();
                         pages->reload(tool);
                     });
}

void HostRun::prepareRunner()
{
    m_chaos = std::make_unique<ClientChaos>(m_lesson->classroom(), pages(), m_lesson->traffic());
    // This only seeds the draws and sets a timer; a strike leaves the pages alone until the lesson
    // is open.
    if (m_options.chaos)
        m_chaos->start(m_options.chaosSeed);

    m_runner = std::make_unique<LessonRunner>(m_lesson->classroom(), pages());
    LessonRunner *runner = m_runner.get();
    MainWindow *window = m_window.get();
    runner->setNetwork(m_network.get());
    runner->setDemoPortal(m_options.playsDemoPortal());
    runner->setChaos(m_chaos.get());
    runner->setPageProblems([watch = m_pageWatch.get()] { return watch->problems(); });
    runner->setWindowProblem([watch = m_pageWatch.get()](const QString &name) { return watch->blocking(name); });
    runner->setUnresponsivePages([watch = m_pageWatch.get()] { return watch->unresponsive(); });
    // Either side can turn strictness on and neither can turn it off: a strict script stays strict
    // without the option.
    runner->setStrict(m_options.strict || m_script.strict);
    runner->setScreenshot([window](const QString &path, QString *error) { return window->saveScreenshot(path, error); },
                          m_options.screenshotPath);
    runner->setInspector([window](const QString &tool, const QString &call) {
        return window->trafficPanel()->selectLatest(tool, call);
    });
    QObject::connect(runner, &LessonRunner::stepStarted, [](int number, const QString &action) {
        out() << "step " << number << ": " << action << Qt::endl;
    });
    // Shared by the runner and the replay. Success goes to stdout with status 0, failure to stderr
    // with status 1. exit() only asks the event loop to end, so the slots connected after this one
    // still run, among them the one that completes the report.
    const auto finished = [quit = m_options.quitAfter](bool ok, const QString &text) {
        (ok ? out() : err()) << (ok ? "" : "tamsel-devhost: ") << text << Qt::endl;
        if (quit)
            QCoreApplication::exit(ok ? 0 : 1);
    };
    QObject::connect(runner, &LessonRunner::finished, finished);
    QObject::connect(runner, &LessonRunner::finished, window, [window](bool ok, const QString &text) {
        if (!ok)
            window->showFailure(text);
    });
    m_report = std::make_unique<LessonReport>(QFileInfo(m_options.scriptPath).fileName(), m_script.steps, m_lesson->traffic());
    LessonReport *report = m_report.get();
    QObject::connect(runner, &LessonRunner::stepStarted, [report](int number, const QString &action) {
        report->stepStarted(number, action);
    });
    // m_reported tells finish() that the outcome is already in the report, so it does not replace
    // it with a failure.
    QObject::connect(runner, &LessonRunner::finished, [this, report](bool ok, const QString &text) {
        report->finished(ok, text);
        m_reported = true;
    });
    QObject::connect(m_replay.get(), &LessonReplay::finished, finished);
}

void HostRun::start()
{
    m_lesson->start();
    // Queued for the event loop, while the script below is handed to the runner at once; the
    // runner is therefore already running when the classroom starts.
    if (m_options.startLesson)
        QTimer::singleShot(0, m_lesson->classroom(), &Classroom::start);
    if (!m_options.scriptPath.isEmpty())
        m_runner->run(m_script.steps);
    if (!m_options.replayPath.isEmpty()) {
        LessonReplay *replay = m_replay.get();
        QTimer::singleShot(0, replay, [replay, speed = m_options.replaySpeed] { replay->play(speed); });
    }
}

int HostRun::finish(int status)
{
    // Prints up to the end of the log, which takes in rows that had not been announced as settled
    // when the loop ended.
    if (m_options.printTraffic)
        printTraffic(m_lesson->traffic()->endRow());
    m_recorder->flush();
    if (!m_options.reportPath.isEmpty()) {
        if (!m_reported)
            m_report->finished(false, QStringLiteral("the dev host closed before the script ended"));
        QString message;
        // A report that cannot be written turns the exit status into 2, even if the lesson itself
        // ended with 0.
        if (!m_report->write(m_options.reportPath, &message)) {
            err() << "tamsel-devhost: --report: " << message << Qt::endl;
            return 2;
        }
    }
    return status;
}

PageDriver *HostRun::pages() const
{
    return m_browser->isBrowser() ? m_browser->pages() : m_pages.get();
}

void HostRun::printTraffic(int upTo)
{
    // m_printed is the next row to print and carries over between calls, so no row is printed
    // twice. If it stands at 40 while the log now begins at 55, a call with 60 prints rows 55 to
    // 59 and leaves it at 60.
    for (m_printed = qMax(m_printed, m_lesson->traffic()->firstRow()); m_printed < upTo; ++m_printed)
        out() << TrafficLog::format(m_lesson->traffic()->at(m_printed)) << Qt::endl;
}
