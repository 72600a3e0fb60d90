/*
 * Keeps a record for each watched window and moves it between opening, loaded, ready and failed as
 * signals from the view, the engine and the timers come in. State changes go through set(), which
 * emits changed(); a repeating ping marks a page frozen beside its state. Answers arrive later, so
 * each carries the number it was sent with and is dropped once the record has moved on. What goes
 * wrong becomes a row in the traffic log, whose inserted signal in turn brings the plugin's
 * refusals back here.
 */
#include "pagewatch.h"

#include "enginepagedriver.h"
#include "pluginwebview.h"
#include "statusprobe.h"
#include "traffic/trafficlog.h"

#include <QDynamicPropertyChangeEvent>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

bool isHttp(const QUrl &address)
{
    return address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
}

// Never the query: it holds the token.
QString originOf(const QUrl &address)
{
    return address.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

} // namespace

PageWatch::PageWatch(TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
{
    // Straight to the portal, as the engine goes to a loopback one.
    m_network.setProxy(QNetworkProxy::NoProxy);
    m_clock.start();
    m_pinger.setInterval(PingMsecs);
    connect(&m_pinger, &QTimer::timeout, this, &PageWatch::ping);
    m_pinger.start();
    // The plugin's refusals of a ready report reach the dev host as its lines, each under its window.
    connect(traffic, &TrafficLog::inserted, this, [this](int, const TrafficLog::Entry &entry) {
        // Rows that this class records are problems too; onTraffic() takes only those named
        // "plugin", so its own end there.
        if (entry.crossing == TrafficLog::Crossing::Problem)
            onTraffic(entry.window, entry.name, entry.text);
    });
}

void PageWatch::watch(QWidget *window, const QString &name)
{
    // A window that is no PluginWebView, or has no page, gets no record, and problem() stays empty
    // for it. Call this once per window: a second call would connect everything again and count
    // each ready report twice.
    auto *view = qobject_cast<PluginWebView *>(window);
    QWebEnginePage *page = EnginePageDriver::pageOf(window);
    if (!view || !page)
        return;
    Page &watched = m_pages[window];
    watched.name = name;
    watched.page = page;
    // The view's error page names the failure in a property of the view.
    view->installEventFilter(this);
    // Without a word: a window goes as the dev host's own window goes.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_pages.remove(static_cast<QWidget *>(gone)); });
    connect(view, &PluginWebView::sig_ready, this, [this, window] {
        Page &page = m_pages[window];
        // Say the plugin refuses the first report while readies is 0, so refusedReady is 0: this
        // slot finds 0 equal to 0, keeps the refusal and raises readies to 1. The second report
        // finds 0 against 1 and clears it. A refusal told by the view carries -1, which equals no
        // count, so the next ready report clears it.
        if (page.refusedReady != page.readies) {
            page.refused.clear();
            page.refusedAt = -1;
        }
        ++page.readies;
        set(window, State::Ready, QString());
    });
    connect(page, &QWebEnginePage::loadStarted, this, [this, window] {
        Page &page = m_pages[window];
        ++page.load;
        // The document that was asked is going: its answer, or none, says nothing of the next.
        page.pingSent = -1;
        // An answer still under way carries the old number, so answered() drops it and it cannot
        // pass for one from the new document.
        ++page.pings;
        page.frozen = false;
        page.refused.clear();
        page.refusedAt = -1;
        // The view's error page starts a load as well, so a failure stays on show until a load
        // ends without an error or the page reports ready.
        if (page.state != State::Failed)
            set(window, State::Opening, QString());
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, window](bool ok) { onLoaded(window, ok); });
    // What the page did wrong with a call or a report: the view hears of it only when it happens.
    connect(view, &PluginWebView::sig_callFailed, this, [this, window](const QString &call, const QString &reason) {
        m_traffic->record(TrafficLog::Crossing::Problem, m_pages.value(window).name, QStringLiteral("call failed"),
                          call + QLatin1Char(' ') + reason);
    });
    connect(view, &PluginWebView::sig_reportRefused, this, [this, window](const QString &reason) {
        m_traffic->record(TrafficLog::Crossing::Problem, m_pages.value(window).name, QStringLiteral("report refused"),
                          reason);
        if (reason.startsWith(QLatin1String("tamsel.ready")))
            refuseReady(window, reason, -1);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, window](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                const QString reason = QStringLiteral("the page's process ended (exit code %1)").arg(code);
                m_traffic->record(TrafficLog::Crossing::Problem, m_pages.value(window).name,
                                  QStringLiteral("page crashed"), reason);
                set(window, State::Failed, reason);
            });
}

bool PageWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The event also comes when the error is cleared, hence the test for an empty one below. It is
    // only looked at and still goes on to the view.
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == PluginWebView::PageErrorProperty) {
        const QString error = watched->property(PluginWebView::PageErrorProperty).toString();
        auto *window = static_cast<QWidget *>(watched);
        if (!error.isEmpty() && m_pages.contains(window))
            onFailed(window, error);
    }
    return QObject::eventFilter(watched, event);
}

// A page may report ready before its load finishes; it then stays ready and gets neither the timer
// nor the probe.
void PageWatch::onLoaded(QWidget *window, bool ok)
{
    Page &page = m_pages[window];
    const QUrl address = page.page ? page.page->url() : QUrl();
    // A load that failed, or the view's own page in its place: the view says so, by its property.
    if (!ok || !window->property(PluginWebView::PageErrorProperty).toString().isEmpty() || page.state == State::Ready)
        return;
    set(window, State::Loaded, QStringLiteral("the page loaded but has not called tamsel.ready"));
    // A reload within the 3000 ms raises page.load from, say, 1 to 2; the timer that carries 1
    // then does nothing in checkReady().
    const int load = page.load;
    QTimer::singleShot(NotReadyMsecs, this, [this, window, load] { checkReady(window, load); });
    if (isHttp(address))
        probe(window, address, QString());
}

// The state changes at once, but for an http(s) address the row waits for the probe, so that one
// row gives both the view's reason and what the address answers. Any other address gets its row
// here.
void PageWatch::onFailed(QWidget *window, const QString &reason)
{
    const Page &page = m_pages[window];
    const QUrl address = page.page ? page.page->requestedUrl() : QUrl();
    set(window, State::Failed, QStringLiteral("the page did not load: %1").arg(reason));
    if (isHttp(address))
        probe(window, address, reason);
    else
        m_traffic->record(TrafficLog::Crossing::Problem, page.name, QStringLiteral("load failed"), reason);
}

void PageWatch::probe(QWidget *window, const QUrl &address, const QString &failure)
{
    const QPointer<QWidget> target = window;
    // Only the last probe counts: the view's own error page is a load too.
    const int load = ++m_pages[window].probes;
    m_pages[window].probing = true;
    StatusProbe::ask(&m_network, address, this, [this, target, load, failure, address](int status, const QString &found) {
        // Here load is the probe's number, not the page's load. If probe 1 answers after probe 2
        // went out, 1 is not 2 and the answer is dropped; probing stays true until the second one
        // answers.
        if (!target || !m_pages.contains(target) || m_pages.value(target).probes != load)
            return;
        m_pages[target].probing = false;
        // A page that loaded and an address that does not answer the dev host (its
        // certificate, say, which the engine took): only an error status says more.
        if (failure.isEmpty() && !(status >= 400))
            return;
        // A page that loaded with an error status shows the server's text; one that
        // failed has the view's reason, and what the address answers now.
        const QString reason = failure.isEmpty() ? QStringLiteral("%1: %2").arg(originOf(address), found)
                                                 : QStringLiteral("%1 (%2)").arg(failure, found);
        m_traffic->record(TrafficLog::Crossing::Problem, m_pages.value(target).name, QStringLiteral("load failed"),
                          reason);
        set(target, State::Failed, QStringLiteral("the page did not load: %1").arg(reason));
    });
}

void PageWatch::checkReady(QWidget *window, int load)
{
    const auto found = m_pages.constFind(window);
    // The page must still be in the same load and still waiting. The row leaves its state at
    // Loaded, since a late report may yet make it ready.
    if (found == m_pages.cend() || found->load != load || found->state != State::Loaded)
        return;
    const QUrl address = found->page ? found->page->url() : QUrl();
    m_traffic->record(TrafficLog::Crossing::Problem, found->name, QStringLiteral("not ready"),
                      QStringLiteral("%1 loaded %2 ms ago and has not called tamsel.ready")
                          .arg(originOf(address))
                          .arg(NotReadyMsecs));
}

void PageWatch::set(QWidget *window, State state, const QString &reason)
{
    Page &page = m_pages[window];
    if (page.state == state && page.reason == reason)
        return;
    page.state = state;
    page.reason = reason;
    emit changed();
}

void PageWatch::ping()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
        Page &page = it.value();
        if (!page.page || (page.state != State::Ready && page.state != State::Loaded))
            continue;
        // Each page has at most one ping out. One sent at 1000 ms is looked at again on later
        // ticks; at 6000 ms it is 5000 ms old and the page is marked frozen. The mark keeps
        // further ticks from adding rows, and pingSent stays, so that problem() can tell the
        // growing wait.
        if (page.pingSent < 0) {
            page.pingSent = now;
            const int number = ++page.pings;
            const QWidget *window = it.key();
            // The callback may outlive this object, so it holds a guarded pointer; window serves
            // only as a key and is never dereferenced.
            const QPointer<PageWatch> watch(this);
            // A world of the dev host's own: the page's globals are neither read nor touched.
            // A page that goes calls back with nothing: that is no answer.
            page.page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                                     [watch, window, number](const QVariant &answer) {
                                         if (watch && answer.isValid())
                                             watch->answered(window, number);
                                     });
        } else if (!page.frozen && now - page.pingSent >= NotRespondingMsecs) {
            page.frozen = true;
            m_traffic->record(TrafficLog::Crossing::Problem, page.name, QStringLiteral("not responding"),
                              QStringLiteral("the page's main thread has not answered for %1 ms: a loop or a long "
                                             "task in its script holds it")
                                  .arg(now - page.pingSent));
            emit changed();
        }
    }
}

void PageWatch::answered(const QWidget *window, int ping)
{
    const auto found = m_pages.find(window);
    if (found == m_pages.end() || found->pings != ping)
        return;
    found->pingSent = -1;
    if (found->frozen) {
        found->frozen = false;
        emit changed();
    }
}

QString PageWatch::problem(const QWidget *window) const
{
    const auto found = m_pages.constFind(window);
    // Frozen comes first because the page may already have reported ready. It is set only while a
    // ping is out and cleared together with pingSent, so the difference is a real wait.
    if (found != m_pages.cend() && found->frozen)
        return QStringLiteral("the page is not responding: its main thread has not answered for %1 ms")
            .arg(m_clock.elapsed() - found->pingSent);
    if (found == m_pages.cend() || found->state == State::Ready)
        return QString();
    return found->state == State::Opening ? QStringLiteral("the page is opening") : found->reason;
}

QString PageWatch::problems(bool opening) const
{
    QStringList all;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        const QString what = problem(it.key());
        if (!what.isEmpty() && (opening || it->state != State::Opening))
            all.append(QStringLiteral("%1: %2").arg(it->name, what));
    }
    all.sort();
    return all.join(QLatin1String("; "));
}

void PageWatch::refuseReady(const QWidget *window, const QString &reason, int ready)
{
    const auto found = m_pages.find(window);
    if (found == m_pages.end())
        return;
    found->refused = reason;
    found->refusedReady = ready;
    found->refusedAt = m_clock.elapsed();
    emit changed();
}

void PageWatch::onTraffic(const QString &window, const QString &call, const QString &text)
{
    // The refusal is known only by these words in the row, so they and the plugin's message must
    // change together.
    if (call != QLatin1String("plugin") || !text.contains(QLatin1String("refused a teacher's ready report")))
        return;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it->name == window)
            return refuseReady(it.key(), text, it->readies);
    }
}

QString PageWatch::blocking(const QString &name) const
{
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it->name != name)
            continue;
        // A failed load does not block while its probe is out, so the reason given is the whole
        // one.
        if (it->frozen || (it->state == State::Failed && !it->probing))
            return problem(it.key());
        // A refusal at 10000 ms blocks from 10250 ms on. No signal marks that moment, so a caller
        // has to ask again.
        if (!it->refused.isEmpty() && m_clock.elapsed() - it->refusedAt >= RefusedReadyMsecs)
            return QStringLiteral("its ready report was refused: %1").arg(it->refused);
        return QString();
    }
    return QString();
}

QString PageWatch::unresponsive() const
{
    QStringList all;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
        if (it->frozen)
            all.append(QStringLiteral("%1: %2").arg(it->name, problem(it.key())));
    }
    all.sort();
    return all.join(QLatin1String("; "));
}
