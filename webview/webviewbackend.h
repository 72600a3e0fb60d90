#ifndef WEBVIEWBACKEND_H
#define WEBVIEWBACKEND_H

#include "pluginwebview.h"

// What a browser engine does behind PluginWebView. Each build of the library
// compiles exactly one implementation of this class.
class PluginWebView::Backend
{
public:
    explicit Backend(PluginWebView *view);
    ~Backend();

    void load(const QString &url);
    void call(const QString &name, const QString &text);
    void callRemoved();
    void received(const QJsonObject &message);

private:
    PluginWebView *m_view;
};

#endif // WEBVIEWBACKEND_H
