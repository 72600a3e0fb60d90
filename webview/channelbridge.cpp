#include "channelbridge.h"

#include "pageorigin.h"
#include "pluginwebview.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

namespace {

// The page sends its objects as JSON text; anything that is not an object reads as {}.
QJsonObject objectFromText(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

void logDroppedCall()
{
    qDebug().noquote() << "PluginWebView: dropped a page call to another origin";
}

} // namespace

ChannelBridge::ChannelBridge(PluginWebView *view, QWebEnginePage *page)
    : m_view(view)
    , m_page(page)
{
}

void ChannelBridge::setPortal(const QUrl &address)
{
    m_portal = address;
}

void ChannelBridge::callPage(const QString &name, const QString &text)
{
    if (!isPortalShown()) {
        logDroppedCall();
        return;
    }
    // The receiving document checks its own origin too: it may be on its way out.
    emit called(m_portal.toString(QUrl::FullyEncoded), name, text);
}

void ChannelBridge::callPageRemoved()
{
    if (!isPortalShown()) {
        logDroppedCall();
        return;
    }
    emit removed(m_portal.toString(QUrl::FullyEncoded));
}

void ChannelBridge::ready(const QString &documentUrl, const QString &reportText)
{
    if (!isFromPortal(documentUrl))
        return;
    emit m_view->sig_ready(objectFromText(reportText));
}

void ChannelBridge::business(const QString &documentUrl, const QString &name,
                             const QString &eventText, const QString &text)
{
    if (!isFromPortal(documentUrl))
        return;
    emit m_view->sig_business(name, objectFromText(eventText), text);
}

void ChannelBridge::callDropped()
{
    logDroppedCall();
}

bool ChannelBridge::isPortalShown() const
{
    return m_page && isSameOrigin(m_page->url(), m_portal);
}

bool ChannelBridge::isFromPortal(const QString &documentUrl) const
{
    // Both must be the portal's: the view's address, which already names the next page
    // while a load is under way, and the reporting document's own, which our script in
    // the page reads where page scripts cannot reach. Content stays out of the log.
    if (isPortalShown() && isSameOrigin(QUrl(documentUrl), m_portal))
        return true;
    qDebug().noquote() << "PluginWebView: dropped a page report from another origin";
    return false;
}
