/*
 * Finds the files that fail to load in watched pages and records them as problem rows in the
 * traffic log. An injected script gathers failures in an array inside the page; a timer has poll
 * empty that array, and the result comes back later in a callback that hands each pair to report.
 * From there an http(s) address is requested again for its status before its row is written, while
 * other addresses get their row at once or are dropped. The portal's missing files take a shorter
 * path, from its signal straight to the log.
 */
#include "resourcewatch.h"

#include "enginepagedriver.h"
#include "portalscheme.h"
#include "statusprobe.h"
#include "traffic/trafficlog.h"

#include <QNetworkProxy>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWidget>

namespace {

// Apart from the page's world and the view's: neither sees what this one keeps.
constexpr quint32 WatchWorld = QWebEngineScript::UserWorld;

// Error events of elements do not bubble: heard on the way down, before the page's own.
const char ListenSource[] = R"((function () {
    var failed = [];
    window.tamselFailedFiles = failed;
    window.addEventListener('error', function (event) {
        var element = event.target;
        if (!element || !element.tagName || failed.length >= 100)
            return;
        var address = element.currentSrc || element.src || element.href || '';
        if (typeof address === 'string' && address)
            failed.push([element.tagName.toLowerCase(), address]);
    }, true);
})();)";

// splice returns the failures and empties the array in one step, so none is reported twice and the
// listener's limit of 100 starts afresh after each poll. A document without the listener gives an
// empty list.
const char TakeSource[] = "(function () { var f = window.tamselFailedFiles; return f ? f.splice(0, f.length) : []; })()";

bool isHttp(const QUrl &address)
{
    return address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
}

} // namespace

ResourceWatch::ResourceWatch(TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
{
    // The repeated requests go straight to the address, whatever proxy the application has set.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_poll.setInterval(PollMsecs);
    connect(&m_poll, &QTimer::timeout, this, &ResourceWatch::poll);
    m_poll.start();
}

void ResourceWatch::watch(QWidget *window, const QString &name)
{
    QWebEnginePage *page = EnginePageDriver::pageOf(window);
    if (!page)
        return;
    QWebEngineScript listen;
    listen.setName(QStringLiteral("tamsel-devhost-files"));
    listen.setWorldId(WatchWorld);
    listen.setInjectionPoint(QWebEngineScript::DocumentCreation);
    listen.setRunsOnSubFrames(false);
    listen.setSourceCode(QString::fromLatin1(ListenSource));
    // The collection applies to documents created from now on, reloads included, so one insert is
    // enough; a document already there is not listened to.
    page->scripts().insert(listen);
    m_pages.insert(window, {name, page});
    // The pointer serves only as the key of the entry to remove.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_pages.remove(static_cast<QWidget *>(gone)); });
}

void ResourceWatch::watchPortal(PortalSchemeHandler *portal)
{
    connect(portal, &PortalSchemeHandler::fileNotFound, this, [this](const QString &window, const QString &address) {
        m_traffic->record(TrafficLog::Crossing::Problem, window, QStringLiteral("file not found"),
                          QStringLiteral("%1: no such file in the portal").arg(address));
    });
}

void ResourceWatch::poll()
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        QWebEnginePage *page = it->second;
        // The page can be gone while its window still has an entry.
        if (!page)
            continue;
        const QString name = it->first;
        const QPointer<ResourceWatch> self(this);
        // The world must be the listener's own, as the array is invisible from any other. The
        // answer comes asynchronously, when this object or the entry may be gone: hence the
        // guarded pointer and the copied name.
        page->runJavaScript(QString::fromLatin1(TakeSource), WatchWorld, [self, name](const QVariant &taken) {
            if (!self)
                return;
            for (const QVariant &failure : taken.toList()) {
                const QVariantList pair = failure.toList();
                if (pair.size() == 2)
                    self->report(name, pair.at(0).toString(), QUrl(pair.at(1).toString()));
            }
        });
    }
}

void ResourceWatch::report(const QString &name, const QString &element, const QUrl &address)
{
    // Never the query or a user: either may hold a secret.
    const QString shown = address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    // The served portal names its own missing files.
    if (address.scheme() == QLatin1String("tamsel"))
        return;
    if (!isHttp(address)) {
        // There is no HTTP status to ask for here, so the row gives no reason.
        m_traffic->record(TrafficLog::Crossing::Problem, name, QStringLiteral("file failed"),
                          QStringLiteral("%1 %2 did not load").arg(element, shown));
        return;
    }
    // The full address is asked, query included, but only the shortened one reaches the row. The
    // second answer can differ from the first: a file served by now is recorded as failed with
    // "HTTP 200".
    StatusProbe::ask(&m_network, address, this, [this, name, element, shown](int, const QString &found) {
        m_traffic->record(TrafficLog::Crossing::Problem, name, QStringLiteral("file failed"),
                          QStringLiteral("%1 %2 did not load: %3").arg(element, shown, found));
    });
}
