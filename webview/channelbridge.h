#ifndef CHANNELBRIDGE_H
#define CHANNELBRIDGE_H

#include "viewlog.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

class PluginWebView;
class QWebEnginePage;

// The object the page's channel talks to; the channel publishes its public slots and
// signals, so it has no others. Only our own script in the page reaches it: each
// document names its address once, under an id of its own, and its reports carry the id.
class ChannelBridge : public QObject
{
    Q_OBJECT

public:
    // The longest text that crosses the channel either way, in characters: Qt's binary
    // JSON, which carries the channel's messages, refuses one of twice this size.
    static constexpr int MaxTextLength = 32 * 1024 * 1024;

    ChannelBridge(PluginWebView *view, QWebEnginePage *page, const ViewLog &log);

    // Reports count, and calls leave, only for documents of this address's origin or
    // one of the others named. No document counts as ready until it reports again.
    void setPortal(const QUrl &address, const QStringList &otherOrigins);

    void callPage(const QString &name, const QString &text);
    void callPageRemoved();

public slots:
    // A document's origin is fixed for its life: it is read once, before its first report.
    void attach(const QString &document, const QString &documentOrigin);
    void ready(const QString &document, const QString &reportText);
    void business(const QString &document, const QString &name, const QString &eventText,
                  const QString &text);

signals:
    // Each call names the one document it is for; every other document drops it.
    void called(const QString &document, const QString &name, const QString &text);
    void removed(const QString &document);

private:
    bool canCall(const QString &text);
    bool isServed(const QUrl &url) const;
    bool isFromPortal(const QString &document) const;
    bool readObject(const QString &text, QJsonObject &object) const;

    PluginWebView *m_view;
    QPointer<QWebEnginePage> m_page;
    const ViewLog &m_log;
    QSet<QString> m_origins;
    // The document that last reported ready: page calls go to it alone.
    QString m_readyDocument;
    // The origins of the documents that attached last, oldest first: a document that is
    // being replaced may still report while its successor attaches.
    QVector<QPair<QString, QString>> m_documentOrigins;
};

#endif // CHANNELBRIDGE_H
