/*
 * Builds the servers, the launcher and the observers of a run in browser tabs, and joins them to
 * the classroom by signals. The order of calls matters: prepare starts the servers, portals and
 * pages then hand out what it made, watch connects the classroom's windows, and openControl comes
 * after watch because it listens to the m_windows made there. Without a browser, prepare and watch
 * do nothing, while openControl still works if a descriptor was given.
 */
#include "browserrun.h"

#include "browser/bridgeserver.h"
#include "browser/browserlauncher.h"
#include "browser/browserpagedriver.h"
#include "browser/browserwindows.h"
#include "browser/controlchannel.h"
#include "browser/openerpages.h"
#include "browser/portalserver.h"
#include "browser/tabwatch.h"
#include "browsertabs.h"
#include "classroom/classroom.h"
#include "hostoptions.h"
#include "lesson/lessonrunner.h"
#include "portalreloader.h"

#include <QDir>
#include <QTextStream>

// The options are held by reference, not copied, so they must outlive this object.
BrowserRun::BrowserRun(const HostOptions &options)
    : m_options(options)
{
}

// Defined here, where the members' types are complete, as unique_ptr needs to delete them. Members
// go in reverse order of declaration: the control channel before the runner it points to, and
// m_windows before m_openers.
BrowserRun::~BrowserRun() = default;

bool BrowserRun::isBrowser() const
{
    // The name "none" counts as a browser too: the pages still live in tabs, but nothing launches
    // them.
    return !m_options.browser.isEmpty();
}

bool BrowserRun::prepare(QString *message)
{
    if (!isBrowser())
        return true;
    // With "none" m_launcher stays null, which watch later reads as the sign to announce windows
    // in another way. A name other than "none" and "firefox" takes the Chromium kind.
    if (m_options.browser != QLatin1String("none")) {
        m_launcher = std::make_unique<BrowserLauncher>(m_options.browser == QLatin1String("firefox")
                                                           ? BrowserLauncher::Kind::Firefox
                                                           : BrowserLauncher::Kind::Chromium);
        if (m_launcher->program().isEmpty()) {
            *message = QStringLiteral("--browser %1: the browser is not installed").arg(m_options.browser);
            return false;
        }
    }
    BrowserTabs::instance()->enable();
    m_bridge = std::make_unique<BridgeServer>();
    if (!m_bridge->listen()) {
        *message = QStringLiteral("--browser: no loopback port for the pages' sockets");
        return false;
    }
    m_pages = std::make_unique<BrowserPageDriver>();
    // The script has the bridge's socket address in it, so the bridge must be listening before
    // this is made.
    const QByteArray script = BrowserTabs::pageScript(m_bridge->socketAddress());
    const PortalBases &given = m_options.settings.portals;
    // An empty root tells PortalServer to serve the demo portal instead of a folder.
    const QString root = m_options.serveFolder.isEmpty() ? QString() : QDir(m_options.serveFolder).canonicalPath();
    // The dev host serves the demo portal and --serve folders itself; a portal on the
    // author's own server loads the bridge's script from the dev host (see the README).
    if (given.teacher == PortalBases().teacher)
        m_teacher = std::make_unique<PortalServer>(QStringLiteral("teacher"), root);
    if (given.student == PortalBases().student)
        m_student = std::make_unique<PortalServer>(QStringLiteral("student"), root);
    // One side on the author's own server is enough to need this. If just the teacher's base was
    // changed, m_student serves the student's portal and m_script serves the bridge's script for
    // the teacher's pages.
    if (!m_teacher || !m_student)
        m_script = std::make_unique<PortalServer>(QString(), QString());
    for (PortalServer *server : {m_teacher.get(), m_student.get()}) {
        // No port is passed, so each side gets any free one; portals reads it back through base.
        if (server && !server->listen(script)) {
            *message = QStringLiteral("--browser: no loopback port for the portal");
            return false;
        }
    }
    if (m_script) {
        if (!m_script->listen(script, m_options.bridgePort)) {
            *message = QStringLiteral("--bridge-port: port %1 on 127.0.0.1 cannot be had").arg(m_options.bridgePort);
            return false;
        }
        QTextStream(stderr) << "tamsel-devhost: the pages of your portal load the bridge with <script src=\""
                            << m_script->bridgeScriptAddress().toString() << "\"></script>" << Qt::endl;
    }
    return true;
}

// Call this after prepare has succeeded: before that there are no servers, and the options' own
// bases come back unchanged.
PortalBases BrowserRun::portals() const
{
    PortalBases bases = m_options.settings.portals;
    if (m_teacher && bases.teacher == PortalBases().teacher)
        bases.teacher = m_teacher->base().toString();
    if (m_student && bases.student == PortalBases().student)
        bases.student = m_student->base().toString();
    return bases;
}

PageDriver *BrowserRun::pages() const
{
    return m_pages.get();
}

void BrowserRun::watch(Classroom *classroom, TrafficLog *traffic, PortalReloader *reloader)
{
    if (!isBrowser())
        return;
    ClassroomSeats *seats = classroom->seats();
    m_windows = std::make_unique<BrowserWindows>(seats);
    m_problems = std::make_unique<TabWatch>(seats, traffic);
    // The page driver is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(seats, &ClassroomSeats::windowOpened, m_pages.get(),
                     [pages = m_pages.get()](QWidget *window) { pages->watch(window); });
    if (!m_options.serveFolder.isEmpty()) {
        for (PortalServer *server : {m_teacher.get(), m_student.get()}) {
            if (!server)
                continue;
            // A null m_teacher cannot match here, since null servers were skipped above, so a lone
            // student server is still named "student".
            const QString side = server == m_teacher.get() ? QStringLiteral("teacher") : QStringLiteral("student");
            QObject::connect(server, &PortalServer::served, reloader,
                             [reloader, side](const QString &file) { reloader->served(side, file); });
        }
    }
    if (m_launcher) {
        // The launcher, the opener pages and the control channel all hang on the same two signals.
        // With a launcher and a control descriptor, a window is both launched and reported to the
        // runner; with "none" and a descriptor, the runner alone hears of it.
        QObject::connect(m_windows.get(), &BrowserWindows::opened, m_launcher.get(), &BrowserLauncher::open);
        QObject::connect(m_windows.get(), &BrowserWindows::closed, m_launcher.get(), &BrowserLauncher::close);
    } else if (m_options.controlFd < 0) {
        // --browser none: the user opens each window, at a page of their own that forwards
        // to its address, so that the token and secret stay out of the terminal and its logs.
        m_openers = std::make_unique<OpenerPages>();
        OpenerPages *openers = m_openers.get();
        // This connection has no context object, so it lasts as long as m_windows; the raw pointer
        // holds because m_openers is destroyed later.
        QObject::connect(m_windows.get(), &BrowserWindows::opened, [openers](const QString &name, const QUrl &address) {
            QString error;
            const QString page = openers->write(name, address, &error);
            if (page.isEmpty()) {
                // A page that cannot be written costs that one window its line; the run goes on.
                qCWarning(lcBrowser).noquote() << "BrowserRun:" << error;
                return;
            }
            QTextStream(stdout) << name << ": " << QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded) << Qt::endl;
        });
        QObject::connect(m_windows.get(), &BrowserWindows::closed, [openers](const QString &name) { openers->remove(name); });
    }
}

bool BrowserRun::openControl(Classroom *classroom, PageDriver *pages, RoughNetwork *network, ClientChaos *chaos,
                             const TrafficLog *traffic, std::function<QString()> pageProblems, QString *message)
{
    // A negative descriptor means that no control channel was asked for, which is a success.
    if (m_options.controlFd < 0)
        return true;
    m_runner = std::make_unique<LessonRunner>(classroom, pages);
    m_runner->setNetwork(network);
    m_runner->setChaos(chaos);
    // In a browser run this is false even when the demo portal is played.
    m_runner->setDemoPortal(m_options.playsDemoPortal() && !isBrowser());
    m_runner->setPageProblems(std::move(pageProblems));
    m_control = std::make_unique<ControlChannel>(m_runner.get(), traffic);
    if (!m_control->open(m_options.controlFd)) {
        *message = QStringLiteral("--control-fd: %1 is no open socket").arg(m_options.controlFd);
        return false;
    }
    // m_windows is null when the run has no browser, and the channel then sends no window events
    // but still takes commands.
    if (m_windows) {
        QObject::connect(m_windows.get(), &BrowserWindows::opened, m_control.get(), &ControlChannel::windowOpened);
        QObject::connect(m_windows.get(), &BrowserWindows::closed, m_control.get(), &ControlChannel::windowClosed);
    }
    return true;
}
