// The engine-less backend: pages are never loaded, so every page call ends at
// PluginWebView::sig_invoked and page reports come only from emitting the view's signals.
#include "webviewbackend.h"

struct PluginWebView::Backend::Private
{
};

PluginWebView::Backend::Backend(PluginWebView *)
{
}

PluginWebView::Backend::~Backend() = default;

void PluginWebView::Backend::load(const QString &) {}
void PluginWebView::Backend::call(const QString &, const QString &) {}
void PluginWebView::Backend::callRemoved() {}
void PluginWebView::Backend::received(const QJsonObject &) {}
