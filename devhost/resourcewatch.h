#ifndef RESOURCEWATCH_H
#define RESOURCEWATCH_H

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>

class PortalSchemeHandler;
class QWebEnginePage;
class QWidget;
class TrafficLog;

// Names each file a page asked for and did not get: a script, a style sheet, an image,
// a frame. The engine tells no status of a page's subresources, and an interceptor sees
// the request but not its answer; an element whose file failed fires an error event,
// which a script of the dev host's own hears in a world of its own. For an http(s) file
// the dev host asks the address again itself for the status, as for a page. What fires no
// such event goes unseen: fetch() and XMLHttpRequest (the page's own code hears of
// those), and the files a style sheet loads (url() images, fonts, @import). The dev
// host's own portal says which files it does not have.
class ResourceWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollMsecs = 500;

    explicit ResourceWatch(TrafficLog *traffic, QObject *parent = nullptr);

    void watch(QWidget *window, const QString &name);
    // The dev host's own portal, which names the files it does not have itself.
    void watchPortal(PortalSchemeHandler *portal);

private:
    void poll();
    void report(const QString &name, const QString &element, const QUrl &address);

    TrafficLog *m_traffic;
    QNetworkAccessManager m_network;
    QHash<const QWidget *, QPair<QString, QPointer<QWebEnginePage>>> m_pages;
    QTimer m_poll;
};

#endif // RESOURCEWATCH_H
