#include "pluginwebview.h"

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

// A receiver of the view's own signals may delete the view: the backend is then gone too.
void PluginWebView::invokeJS(const QString &strName, const QString &strText)
{
    const QPointer<PluginWebView> alive(this);
    emit sig_invoked(strName, strText);
    if (alive)
        m_pBackend->call(strName, strText);
}

void PluginWebView::invokeRemovedJS()
{
    const QPointer<PluginWebView> alive(this);
    emit sig_invoked(QStringLiteral("onSomethingRemoved"), QString());
    if (alive)
        m_pBackend->callRemoved();
}

void PluginWebView::handleReceivedData(const QJsonObject &objData)
{
    const QPointer<PluginWebView> alive(this);
    emit sig_received(objData);
    if (alive)
        m_pBackend->received(objData);
}
