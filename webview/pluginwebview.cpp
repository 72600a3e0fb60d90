#include "pluginwebview.h"

#include "tamselprotocol.h"
#include "webviewbackend.h"

#include <QPointer>

PluginWebView::PluginWebView(QWidget *parent)
    : QWidget(parent)
    , m_pBackend(new Backend(this))
{
}

PluginWebView::~PluginWebView()
{
    delete m_pBackend;
}

QString PluginWebView::url() const
{
    return m_strUrl;
}

void PluginWebView::setUrl(const QString &strUrl)
{
    m_strUrl = strUrl;
    m_pBackend->load(strUrl);
}

void PluginWebView::setProfile(QWebEngineProfile *pProfile)
{
    m_pBackend->setProfile(pProfile);
}

// The page gets the call before anyone hears of it: a call that a receiver makes in
// turn then reaches the page after this one, as it was made after it.
void PluginWebView::invokeJS(const QString &strName, const QString &strText)
{
    m_pBackend->call(strName, strText);
    emit sig_invoked(strName, strText);
}

void PluginWebView::invokeRemovedJS()
{
    m_pBackend->callRemoved();
    emit sig_invoked(QLatin1String(Protocol::RemovedCall), QString());
}

void PluginWebView::handleReceivedData(const QJsonObject &objData)
{
    const QPointer<PluginWebView> alive(this);
    emit sig_received(objData);
    if (alive)
        m_pBackend->received(objData);
}
