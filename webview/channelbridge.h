#ifndef CHANNELBRIDGE_H
#define CHANNELBRIDGE_H

#include "tamselprotocol.h"
#include "textframe.h"
#include "viewlog.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QVector>

class PluginWebView;
class QJsonObject;

// The object the page's channel talks to; the channel publishes its public slots,
// signals and properties, so it has no others. Only our own script in the page reaches it: each
// document names its address once, under an id of its own, and its reports carry the id.
// Reports and calls cross as one frame of texts each (see TextFrame), whose first text
// is the document's id.
class ChannelBridge : public QObject
{
    Q_OBJECT
    // Reports arrive as writes of this property: the channel answers a slot's call with
    // a message of its own, which a report does not need; a write it leaves unanswered.
    Q_PROPERTY(QString report READ noReport WRITE report NOTIFY reportUnchanged)

public:
    // The longest text that crosses the channel either way, in characters: Qt's binary
    // JSON, which carries the channel's messages, refuses one of twice this size.
    static constexpr int MaxTextLength = Protocol::MaxPageText;

    // The page is the engine's page, whose address the bridge follows, or a browser tab,
    // whose view says through showUrl what it shows. Without it, nothing crosses.
    ChannelBridge(PluginWebView *view, QObject *page, const ViewLog &log);

    // Reports count, and calls leave, only for documents of this address's origin or
    // one of the others named. No document counts as ready until it reports again.
    void setPortal(const QUrl &address, const QStringList &otherOrigins);

    void callPage(const QString &name, const QString &text);
    void callPageRemoved();

    // The document's id, then "ready" and the report, "business" and the name, event
    // and text of a business event, "problem" and what failed ("call" or "report"), its
    // subject and why, or "gone" and how many calls reached the document before it went.
    void report(const QString &frame);
    QString noReport() const { return QString(); }

    // The address the page shows, which changes with navigation and setUrl: read then,
    // not for every report and call.
    void showUrl(const QUrl &url);

public slots:
    // A document's origin is fixed for its life: it is read once, before its first report.
    void attach(const QString &document, const QString &documentOrigin);

signals:
    // The id of the one document the call is for, then the function's name and, when
    // it takes one, its text; every other document drops it.
    void called(const QString &frame);
    // Never sent: the channel warns of a writable property without a signal of its own.
    void reportUnchanged();
    // A call that found no function, threw, or never ran because its document went first.
    void callFailed(const QString &name, const QString &reason);
    // A report the page's tamsel object refused, or sent without what it needed.
    void reportRefused(const QString &reason);

private:
    struct AttachedDocument
    {
        QString id;
        QString origin;
        bool served;
    };

    bool canCall(const QString &text);
    void countCall(const QString &name);
    bool isFromPortal(QStringView document);
    void readProblem(const TextFrame::Texts &texts);
    void readGone(QStringView document, QStringView count);
    // The page's console says it too, in the document whose report was dropped.
    void tellDocument(QStringView document, const QString &note);
    bool readObject(QStringView text, QJsonObject &object) const;
    void refuse(const QString &reason) const;

    PluginWebView *m_view;
    QPointer<QObject> m_page;
    QUrl m_shownUrl;
    const ViewLog &m_log;
    QSet<QString> m_origins;
    QString m_shownOrigin;
    bool m_shownServed = false;
    // The document that last reported ready, and its id as a call's frame begins with
    // it: page calls go to it alone.
    QString m_readyDocument;
    QString m_readyFrame;
    // The calls sent to the ready document, and the names of the last of them: those it
    // had not seen when it went never ran.
    static constexpr int KeptCalls = 8;
    QString m_callsDocument;
    int m_calls = 0;
    bool m_callsDocumentGone = false;
    QString m_recentCalls[KeptCalls];
    // The documents that attached last, oldest first: a document that is being
    // replaced may still report while its successor attaches.
    QVector<AttachedDocument> m_documents;
};

#endif // CHANNELBRIDGE_H
