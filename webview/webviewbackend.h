#ifndef WEBVIEWBACKEND_H
#define WEBVIEWBACKEND_H

#include "pluginwebview.h"

#include <memory>

// What a browser engine does behind PluginWebView. Each flavour of the library
// compiles exactly one implementation of this class, with its own Private.
class PluginWebView::Backend
{
public:
    explicit Backend(PluginWebView *view);
    ~Backend();

    void setProfile(QWebEngineProfile *profile);
    void load(const QString &url);
    void call(const QString &name, const QString &text);
    void callRemoved();
    void received(const QJsonObject &message);

private:
    void makePage(QWebEngineProfile *profile);

    struct Private;
    std::unique_ptr<Private> d;
};

#endif // WEBVIEWBACKEND_H
