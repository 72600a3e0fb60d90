// The QtWebEngine backend: the view shows the page in a QWebEngineView, and page and
// view talk over a QWebChannel. Texts travel as channel arguments, never as code.
#include "webviewbackend.h"

#include "browserpage.h"
#include "browsertabs.h"
#include "channelbridge.h"
#include "enginestartup.h"
#include "loadfailure.h"
#include "pageorigin.h"
#include "pagescripts.h"
#include "portalpage.h"
#include "referrerguard.h"
#include "tamselprotocol.h"
#include "viewlog.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineView>

struct PluginWebView::Backend::Private
{
    PluginWebView *view = nullptr;
    // Declared first: the page and the bridge write to it until they are gone.
    ViewLog log;
    QWebEngineView *webView = nullptr;
    ReferrerGuard referrerGuard;
    LoadFailure *failure = nullptr; // the page's
    std::unique_ptr<ChannelBridge> bridge;
    // Declared after the bridge: it goes first and lets go of the bridge cleanly.
    std::unique_ptr<QWebChannel> channel;
    // Instead of all of the above once the host has enabled browser tabs.
    std::unique_ptr<BrowserPage> browser;
};

PluginWebView::Backend::Backend(PluginWebView *view)
    : d(std::make_unique<Private>())
{
    d->view = view;
    if (BrowserTabs::instance()->isEnabled()) {
        d->browser = std::make_unique<BrowserPage>(view);
        return;
    }
    prepareWebEngine();
    d->log.setOwner(view);

    d->webView = new QWebEngineView(view);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->webView);
    view->setFocusProxy(d->webView);
    makePage(nullptr);
}

PluginWebView::Backend::~Backend()
{
    // The page holds the channel and the guard: it goes before they do.
    delete d->webView;
}

void PluginWebView::Backend::makePage(QWebEngineProfile *profile)
{
    // The view may own its first page and delete it itself when it gets another.
    const QPointer<QWebEnginePage> old = d->webView->page();
    auto *page = new PortalPage(d->log, profile, d->webView);
    page->setUrlRequestInterceptor(&d->referrerGuard);
    d->failure = new LoadFailure(d->view, page);
    // A page from another profile replaces the old one whole, with a bridge and a
    // channel of its own: the old page holds the old channel and goes first.
    d->webView->setPage(page);
    delete old.data();
    d->channel.reset();
    d->bridge = std::make_unique<ChannelBridge>(d->view, page, d->log);
    QObject::connect(d->bridge.get(), &ChannelBridge::callFailed, d->view, &PluginWebView::sig_callFailed);
    QObject::connect(d->bridge.get(), &ChannelBridge::reportRefused, d->view, &PluginWebView::sig_reportRefused);
    d->channel = std::make_unique<QWebChannel>();
    d->channel->registerObject(QStringLiteral("tamselBridge"), d->bridge.get());
    page->setWebChannel(d->channel.get(), PageScripts::ChannelWorld);
    PageScripts::install(page->scripts());
}

void PluginWebView::Backend::setProfile(QWebEngineProfile *profile)
{
    if (d->browser)
        return;
    if (!profile)
        profile = QWebEngineProfile::defaultProfile();
    if (d->webView->page()->profile() != profile)
        makePage(profile);
}

void PluginWebView::Backend::load(const QString &url)
{
    if (d->browser) {
        d->browser->load(url);
        return;
    }
    const QUrl address(url);
    // The address carries the token under the name the host's reply gives it.
    d->log.addSecret(QUrlQuery(address).queryItemValue(QLatin1String(Protocol::TokenKey),
                                                       QUrl::FullyDecoded));
    d->bridge->setPortal(address, allowedOrigins(d->view));
    d->failure->clear();
    d->webView->setUrl(address);
}

void PluginWebView::Backend::call(const QString &name, const QString &text)
{
    if (d->browser)
        d->browser->call(name, text);
    else
        d->bridge->callPage(name, text);
}

void PluginWebView::Backend::callRemoved()
{
    if (d->browser)
        d->browser->callRemoved();
    else
        d->bridge->callPageRemoved();
}

// The engine has no use for host messages: the plugin passes them to the page itself.
void PluginWebView::Backend::received(const QJsonObject &) {}
