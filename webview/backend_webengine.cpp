// The QtWebEngine backend: the view shows the page in a QWebEngineView, and page and
// view talk over a QWebChannel. Texts travel as channel arguments, never as code.
#include "webviewbackend.h"

#include "channelbridge.h"
#include "enginestartup.h"
#include "pagescripts.h"

#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

struct PluginWebView::Backend::Private
{
    QWebEngineView *webView = nullptr;
    std::unique_ptr<ChannelBridge> bridge;
    // Declared after the bridge: it goes first and lets go of the bridge cleanly.
    std::unique_ptr<QWebChannel> channel;
};

PluginWebView::Backend::Backend(PluginWebView *view)
    : d(std::make_unique<Private>())
{
    prepareWebEngine();

    d->webView = new QWebEngineView(view);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->webView);
    view->setFocusProxy(d->webView);

    QWebEnginePage *page = d->webView->page();
    d->bridge = std::make_unique<ChannelBridge>(view, page);
    d->channel = std::make_unique<QWebChannel>();
    d->channel->registerObject(QStringLiteral("tamselBridge"), d->bridge.get());
    page->setWebChannel(d->channel.get(), PageScripts::ChannelWorld);
    PageScripts::install(page->scripts());
}

PluginWebView::Backend::~Backend()
{
    // The page holds the channel: it goes before the channel and the bridge do.
    delete d->webView;
}

void PluginWebView::Backend::load(const QString &url)
{
    const QUrl address(url);
    d->bridge->setPortal(address);
    d->webView->setUrl(address);
}

void PluginWebView::Backend::call(const QString &name, const QString &text)
{
    d->bridge->callPage(name, text);
}

void PluginWebView::Backend::callRemoved()
{
    d->bridge->callPageRemoved();
}

// The engine has no use for host messages: the plugin passes them to the page itself.
void PluginWebView::Backend::received(const QJsonObject &) {}
