#ifndef CHANNELBRIDGE_H
#define CHANNELBRIDGE_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class PluginWebView;
class QWebEnginePage;

// The object the page's channel talks to; the channel publishes its public slots and
// signals, so it has no others. Only our own script in the page reaches it, and it
// says which document each report comes from.
class ChannelBridge : public QObject
{
    Q_OBJECT

public:
    ChannelBridge(PluginWebView *view, QWebEnginePage *page);

    // Reports count, and calls leave, only for documents of this address's origin.
    void setPortal(const QUrl &address);

    void callPage(const QString &name, const QString &text);
    void callPageRemoved();

public slots:
    void ready(const QString &documentUrl, const QString &reportText);
    void business(const QString &documentUrl, const QString &name, const QString &eventText,
                  const QString &text);
    // A call reached a document of another origin, which did not take it.
    void callDropped();

signals:
    void called(const QString &portal, const QString &name, const QString &text);
    void removed(const QString &portal);

private:
    bool isPortalShown() const;
    bool isFromPortal(const QString &documentUrl) const;

    PluginWebView *m_view;
    QPointer<QWebEnginePage> m_page;
    QUrl m_portal;
};

#endif // CHANNELBRIDGE_H
