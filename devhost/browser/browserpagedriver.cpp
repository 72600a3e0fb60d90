/*
 * Answers a lesson's requests for pages that run in browser tabs. watch() starts following a
 * window in m_ready: false at first, true once its view signals ready, and false again from
 * reload(). The requests that would need a script inside the page report failure or an empty
 * result through their callback, or do nothing.
 */
#include "browser/browserpagedriver.h"

#include "browsertab.h"
#include "browsertabs.h"
#include "pluginwebview.h"

#include <QTimer>

namespace {

// The window may be the view itself or hold it as a child; a null window, or one without a view,
// gives null.
BrowserTab *tabOf(QWidget *window)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    if (!view && window)
        view = window->findChild<PluginWebView *>();
    return view ? BrowserTabs::instance()->tabOf(view) : nullptr;
}

const QString NoScripts = QStringLiteral("a page in a browser tab runs no script of the dev host's: "
                                         "drive it from its test runner");

} // namespace

void BrowserPageDriver::watch(QWidget *window)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    if (!view && window)
        view = window->findChild<PluginWebView *>();
    if (!view)
        return;
    m_ready.insert(window, false);
    connect(view, &PluginWebView::sig_ready, this, [this, window] { m_ready.insert(window, true); });
    // A later widget could get the same address, so the entry must not outlive the window.
    connect(window, &QObject::destroyed, this, [this, window] { m_ready.remove(window); });
}

void BrowserPageDriver::run(QWidget *, const QString &, std::function<void(const PageResult &)> done)
{
    // The callback runs from the event loop, after run() has returned, so a caller sees the same
    // order as with an answer that takes time.
    QTimer::singleShot(0, this, [done] {
        PageResult result;
        result.error = NoScripts;
        done(result);
    });
}

bool BrowserPageDriver::reload(QWidget *window)
{
    BrowserTab *tab = tabOf(window);
    if (!tab || !tab->isOpen())
        return false;
    // Until the reloaded document reports ready, the window waits for it.
    if (m_ready.contains(window))
        m_ready.insert(window, false);
    tab->reload();
    return true;
}

void BrowserPageDriver::publish(QWidget *, const QString &, const QStringList &) {}
void BrowserPageDriver::endQuestion(QWidget *) {}

void BrowserPageDriver::answer(QWidget *, int, std::function<void(bool)> done)
{
    QTimer::singleShot(0, this, [done] { done(false); });
}

void BrowserPageDriver::readItems(QWidget *, std::function<void(const QJsonArray &)> done)
{
    QTimer::singleShot(0, this, [done] { done(QJsonArray()); });
}

bool BrowserPageDriver::isLoading(QWidget *window) const
{
    // A window that was never watched is neither loading nor ready: the entry has to exist and be
    // false.
    return m_ready.contains(window) && !m_ready.value(window);
}

bool BrowserPageDriver::isReady(QWidget *window) const
{
    return m_ready.value(window);
}
