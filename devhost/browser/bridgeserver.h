#ifndef BRIDGESERVER_H
#define BRIDGESERVER_H

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QUrl>
#include <QVector>

class BrowserTab;
class QWebSocket;
class QWebSocketServer;

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

// The sockets of the pages in browser tabs, on a loopback port: a page's connection
// counts only from a loopback peer, with its window's secret in the address and the
// origin the window was given; then it carries that window's reports and calls.
class BridgeServer : public QObject
{
    Q_OBJECT

public:
    explicit BridgeServer(QObject *parent = nullptr);
    ~BridgeServer() override;

    // False when no loopback port can be had.
    bool listen();
    // Where a page's script connects, the window's secret appended.
    QUrl socketAddress() const;
    // The open connections of a tab, for the tests and the window's status.
    int connectionCount(const BrowserTab *tab) const;

signals:
    // A connection was refused, and why (never with its secret).
    void refused(const QString &reason);

private:
    void accept();
    void refuse(QWebSocket *socket, const QString &reason);
    void readFirst(QWebSocket *socket, const QString &message);
    void watchTab(BrowserTab *tab);
    void closeTab(BrowserTab *tab, const QString &reason);

    QWebSocketServer *m_server;
    // The sockets of each tab that have named their document.
    QHash<BrowserTab *, QVector<QWebSocket *>> m_sockets;
};

#endif // BRIDGESERVER_H
