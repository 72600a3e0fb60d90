#include "pluginwebview.h"

#include "webviewbackend.h"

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

void PluginWebView::invokeJS(const QString &strName, const QString &strText)
{
    emit sig_invoked(strName, strText);
    m_pBackend->call(strName, strText);
}

void PluginWebView::invokeRemovedJS()
{
    emit sig_invoked(QStringLiteral("onSomethingRemoved"), QString());
    m_pBackend->callRemoved();
}

void PluginWebView::handleReceivedData(const QJsonObject &objData)
{
    emit sig_received(objData);
    m_pBackend->received(objData);
}
