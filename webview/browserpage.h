#ifndef BROWSERPAGE_H
#define BROWSERPAGE_H

#include "browsertab.h"
#include "channelbridge.h"
#include "viewlog.h"

#include <memory>

class PluginWebView;
class QLabel;

// The view's page when it lives in an outside browser tab: the same bridge as the
// engine's, fed by the tab's socket; the view itself only says where its page is.
class BrowserPage
{
public:
    explicit BrowserPage(PluginWebView *view);
    ~BrowserPage();

    void load(const QString &url);
    void call(const QString &name, const QString &text);
    void callRemoved();

private:
    PluginWebView *m_view;
    // Declared first: the bridge writes to it until it is gone.
    ViewLog m_log;
    BrowserTab m_tab;
    std::unique_ptr<ChannelBridge> m_bridge;
    QLabel *m_note; // the view's
};

#endif // BROWSERPAGE_H
