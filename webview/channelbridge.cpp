#include "channelbridge.h"

#include "pageorigin.h"
#include "pluginwebview.h"
#include "textframe.h"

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

bool isDocumentId(QStringView document, const ViewLog &log)
{
    if (!document.isEmpty() && document.size() <= MaxDocumentIdLength)
        return true;
    qCWarning(lcWebView).noquote() << log.line(QStringLiteral("PluginWebView: refused a page report without a document id"));
    return false;
}

} // namespace

ChannelBridge::ChannelBridge(PluginWebView *view, QObject *page, const ViewLog &log)
    : m_view(view)
    , m_page(page)
    , m_log(log)
{
    // An engine's page says itself what it shows; a browser tab's view says it for it.
    auto *enginePage = qobject_cast<QWebEnginePage *>(page);
    if (enginePage)
        connect(enginePage, &QWebEnginePage::urlChanged, this, &ChannelBridge::showUrl);
    showUrl(enginePage ? enginePage->url() : QUrl());
}

void ChannelBridge::setPortal(const QUrl &address, const QStringList &otherOrigins)
{
    m_origins.clear();
    m_origins.insert(pageOrigin(address));
    for (const QString &origin : otherOrigins)
        m_origins.insert(pageOrigin(QUrl(origin)));
    m_origins.remove(QString());
    for (AttachedDocument &document : m_documents)
        document.served = m_origins.contains(document.origin);
    m_readyDocument.clear();
    m_readyFrame.clear();
    showUrl(m_shownUrl);
}

void ChannelBridge::showUrl(const QUrl &url)
{
    m_shownUrl = url;
    m_shownOrigin = pageOrigin(url);
    m_shownServed = m_origins.contains(m_shownOrigin);
}

void ChannelBridge::callPage(const QString &name, const QString &text)
{
    if (!canCall(text))
        return;
    // An empty name is how a note for the page's console crosses: no function has one.
    if (name.isEmpty()) {
        emit callFailed(name, QStringLiteral("found no function: a page function has a name"));
        return;
    }
    QString frame;
    frame.reserve(m_readyFrame.size() + TextFrame::framedSize(name) + TextFrame::framedSize(text));
    frame += m_readyFrame;
    TextFrame::append(frame, name);
    TextFrame::append(frame, text);
    countCall(name);
    emit called(frame);
}

void ChannelBridge::callPageRemoved()
{
    if (!canCall(QString()))
        return;
    QString frame = m_readyFrame;
    TextFrame::append(frame, QString::fromLatin1(Protocol::RemovedCall));
    countCall(QString::fromLatin1(Protocol::RemovedCall));
    // The document is told it is going: nothing more goes to it.
    m_readyDocument.clear();
    m_readyFrame.clear();
    emit called(frame);
}

void ChannelBridge::countCall(const QString &name)
{
    if (m_callsDocument != m_readyDocument) {
        m_callsDocument = m_readyDocument;
        m_calls = 0;
        m_callsDocumentGone = false;
    }
    m_recentCalls[m_calls++ % KeptCalls] = name;
    // Said at once: no document will take it, and the next one is caught up when it reports ready.
    if (m_callsDocumentGone)
        emit callFailed(name, QStringLiteral("never ran: the document it was for had gone (a reload, or another address)"));
}

void ChannelBridge::attach(const QString &document, const QString &documentOrigin)
{
    if (!isDocumentId(document, m_log))
        return;
    if (m_documents.size() == KeptDocuments)
        m_documents.removeFirst();
    // Our page script sends scheme, host and port only; anything more is dropped here.
    const QString origin = pageOrigin(QUrl(documentOrigin));
    m_documents.append({document, origin, m_origins.contains(origin)});
}

void ChannelBridge::report(const QString &frame)
{
    TextFrame::Texts texts;
    if (!TextFrame::split(frame, texts)) {
        refuse(QStringLiteral("PluginWebView: refused a page report that is not a frame of texts"));
        return;
    }
    const QStringView document = texts.value(0);
    if (!isDocumentId(document, m_log))
        return;
    const QStringView kind = texts.value(1);
    // Only the document that calls went to knows which of them it saw, wherever it is now.
    if (kind == u"gone" && texts.size() == 3) {
        readGone(document, texts[2]);
        return;
    }
    if (kind == u"problem" && texts.size() == 5) {
        if (isFromPortal(document))
            readProblem(texts);
        return;
    }
    const bool isReady = kind == u"ready" && texts.size() == 3;
    if (!isReady && !(kind == u"business" && texts.size() == 5)) {
        refuse(QStringLiteral("PluginWebView: refused a page report of no known kind"));
        return;
    }
    QJsonObject object;
    if (!isFromPortal(document) || !readObject(isReady ? texts[2] : texts[3], object))
        return;
    if (isReady) {
        // Set before the signal: the calls its receivers make at once are this document's.
        if (m_readyDocument != document) {
            m_readyDocument = document.toString();
            m_readyFrame.clear();
            TextFrame::append(m_readyFrame, document);
        }
        emit m_view->sig_ready(object);
    } else {
        emit m_view->sig_business(texts[2].toString(), object, texts[4].toString());
    }
}

void ChannelBridge::readProblem(const TextFrame::Texts &texts)
{
    const QString subject = texts[3].toString();
    const QString reason = texts[4].toString();
    qCDebug(lcWebView).noquote() << m_log.line(QStringLiteral("PluginWebView: the page said: %1 %2").arg(subject, reason));
    if (texts[2] == u"call")
        emit callFailed(subject, reason);
    else
        emit reportRefused(subject + QLatin1Char(' ') + reason);
}

void ChannelBridge::readGone(QStringView document, QStringView count)
{
    bool ok = false;
    const int arrived = count.toInt(&ok);
    if (!ok || m_callsDocument.isEmpty() || document != m_callsDocument || m_callsDocumentGone)
        return;
    m_callsDocumentGone = true;
    for (int call = std::max(arrived, m_calls - KeptCalls); call < m_calls; ++call)
        emit callFailed(m_recentCalls[call % KeptCalls],
                        QStringLiteral("never ran: its document went first (a reload, or another address)"));
}

void ChannelBridge::tellDocument(QStringView document, const QString &note)
{
    QString frame;
    TextFrame::append(frame, document);
    TextFrame::append(frame, u"");
    TextFrame::append(frame, note);
    emit called(frame);
}

bool ChannelBridge::canCall(const QString &text)
{
    if (!m_page || !m_shownServed) {
        qCInfo(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: dropped a page call to another origin: ")
                          + originName(m_page ? m_shownOrigin : QString()));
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

bool ChannelBridge::isFromPortal(QStringView document)
{
    auto attached = std::find_if(m_documents.crbegin(), m_documents.crend(),
                                 [document](const AttachedDocument &entry) { return entry.id == document; });
    if (attached == m_documents.crend()) {
        refuse(QStringLiteral("PluginWebView: refused a page report from a document that named no address"));
        return false;
    }
    // Both must be served: the view's address, which already names the next page while
    // a load is under way, and the reporting document's own, which our script in the
    // page read where page scripts cannot reach. Content stays out of the log.
    if (m_page && m_shownServed && attached->served)
        return true;
    const QString origin = originName(attached->served ? (m_page ? m_shownOrigin : QString()) : attached->origin);
    qCInfo(lcWebView).noquote() << m_log.line(QStringLiteral("PluginWebView: dropped a page report from another origin: ")
                                              + origin);
    tellDocument(document, QStringLiteral("the window dropped this report: %1 is not an origin of the portal").arg(origin));
    return false;
}

bool ChannelBridge::readObject(QStringView text, QJsonObject &object) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError ? error.errorString()
                                                                       : QStringLiteral("not an object");
        refuse(QStringLiteral("PluginWebView: refused a page report that is not a JSON object (%1)").arg(reason));
        return false;
    }
    object = document.object();
    return true;
}

void ChannelBridge::refuse(const QString &reason) const
{
    qCWarning(lcWebView).noquote() << m_log.line(reason);
}
