// The engine-less backend: pages are never loaded, so every page call ends at
// PluginWebView::sig_invoked and page reports come only from emitting the view's signals.
#include "webviewbackend.h"

#include "viewlog.h"

struct PluginWebView::Backend::Private
{
};

PluginWebView::Backend::Backend(PluginWebView *) {}

PluginWebView::Backend::~Backend() = default;

// No engine, no profile: the window keeps nothing that a profile would hold.
void PluginWebView::Backend::setProfile(QWebEngineProfile *) {}

void PluginWebView::Backend::makePage(QWebEngineProfile *) {}

void PluginWebView::Backend::load(const QString &)
{
    // A host that meant to link the engine flavour, and lost it to --as-needed or a
    // wrong path, learns here why its windows stay empty.
    static const bool said = [] {
        qCInfo(lcWebView) << "PluginWebView: this library has no web engine, pages are never loaded";
        return true;
    }();
    Q_UNUSED(said)
}

void PluginWebView::Backend::call(const QString &, const QString &) {}
void PluginWebView::Backend::callRemoved() {}
void PluginWebView::Backend::received(const QJsonObject &) {}
