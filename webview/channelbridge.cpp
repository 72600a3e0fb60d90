#include "channelbridge.h"

#include "pageorigin.h"
#include "pluginwebview.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

#include <algorithm>

namespace {

// Our page script makes ids of 32 hex digits; anything else did not come from it.
constexpr int MaxDocumentIdLength = 64;

// Documents of one view whose origins are kept: the one shown and those it replaced
// whose last reports may still be on their way.
constexpr int KeptDocuments = 8;

QString originName(const QString &origin)
{
    return origin.isEmpty() ? QStringLiteral("(none)") : origin;
}

bool isDocumentId(const QString &document, const ViewLog &log)
{
    if (!document.isEmpty() && document.size() <= MaxDocumentIdLength)
        return true;
    qCWarning(lcWebView).noquote() << log.line(QStringLiteral("PluginWebView: refused a page report without a document id"));
    return false;
}

} // namespace

ChannelBridge::ChannelBridge(PluginWebView *view, QWebEnginePage *page, const ViewLog &log)
    : m_view(view)
    , m_page(page)
    , m_log(log)
{
}

void ChannelBridge::setPortal(const QUrl &address, const QStringList &otherOrigins)
{
    m_origins.clear();
    m_origins.insert(pageOrigin(address));
    for (const QString &origin : otherOrigins)
        m_origins.insert(pageOrigin(QUrl(origin)));
    m_origins.remove(QString());
    m_readyDocument.clear();
}

void ChannelBridge::callPage(const QString &name, const QString &text)
{
    if (canCall(text))
        emit called(m_readyDocument, name, text);
}

void ChannelBridge::callPageRemoved()
{
    if (!canCall(QString()))
        return;
    emit removed(m_readyDocument);
    // The document is told it is going: nothing more goes to it.
    m_readyDocument.clear();
}

void ChannelBridge::attach(const QString &document, const QString &documentOrigin)
{
    if (!isDocumentId(document, m_log))
        return;
    if (m_documentOrigins.size() == KeptDocuments)
        m_documentOrigins.removeFirst();
    // Our page script sends scheme, host and port only; anything more is dropped here.
    m_documentOrigins.append({document, pageOrigin(QUrl(documentOrigin))});
}

void ChannelBridge::ready(const QString &document, const QString &reportText)
{
    QJsonObject report;
    if (!isFromPortal(document) || !readObject(reportText, report))
        return;
    // Set before the signal: the calls its receivers make at once are this document's.
    m_readyDocument = document;
    emit m_view->sig_ready(report);
}

void ChannelBridge::business(const QString &document, const QString &name,
                             const QString &eventText, const QString &text)
{
    QJsonObject event;
    if (isFromPortal(document) && readObject(eventText, event))
        emit m_view->sig_business(name, event, text);
}

bool ChannelBridge::canCall(const QString &text)
{
    if (!m_page || !isServed(m_page->url())) {
        qCInfo(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: dropped a page call to another origin: ")
                          + originName(pageOrigin(m_page ? m_page->url() : QUrl())));
        return false;
    }
    // The plugin catches a document up when it reports ready: until then, nothing for it.
    if (m_readyDocument.isEmpty()) {
        qCDebug(lcWebView).noquote() << m_log.line(QStringLiteral("PluginWebView: dropped a page call, no document has reported ready"));
        return false;
    }
    if (text.size() > MaxTextLength) {
        qCWarning(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: refused a page call of %1 characters, more than the channel carries")
                              .arg(text.size()));
        return false;
    }
    return true;
}

bool ChannelBridge::isServed(const QUrl &url) const
{
    return m_origins.contains(pageOrigin(url));
}

bool ChannelBridge::isFromPortal(const QString &document) const
{
    if (!isDocumentId(document, m_log))
        return false;
    auto attached = std::find_if(m_documentOrigins.crbegin(), m_documentOrigins.crend(),
                                 [&document](const QPair<QString, QString> &entry) {
                                     return entry.first == document;
                                 });
    if (attached == m_documentOrigins.crend()) {
        qCWarning(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: refused a page report from a document that named no address"));
        return false;
    }
    // Both must be served: the view's address, which already names the next page while
    // a load is under way, and the reporting document's own, which our script in the
    // page read where page scripts cannot reach. Content stays out of the log.
    const QString shown = pageOrigin(m_page ? m_page->url() : QUrl());
    const QString &from = attached->second;
    if (m_origins.contains(shown) && m_origins.contains(from))
        return true;
    qCInfo(lcWebView).noquote()
        << m_log.line(QStringLiteral("PluginWebView: dropped a page report from another origin: ")
                      + originName(m_origins.contains(from) ? shown : from));
    return false;
}

bool ChannelBridge::readObject(const QString &text, QJsonObject &object) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("not an object");
        qCWarning(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: refused a page report that is not a JSON object (%1)").arg(reason));
        return false;
    }
    object = document.object();
    return true;
}
