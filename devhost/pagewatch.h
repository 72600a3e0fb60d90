#ifndef PAGEWATCH_H
#define PAGEWATCH_H

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebEnginePage;
class QWidget;
class TrafficLog;

// Follows each window's page from its address to its ready report, and tells apart why
// one did not open: the load failed (with the HTTP status or the network's error), or
// the page loaded and never called tamsel.ready. Once loaded, a page that stops
// answering is named, and so is each call the view says failed and each report it says
// was refused. Each shows as a problem row of its window in the traffic. The engine tells no HTTP status: for an http(s) page the dev
// host asks the address again itself, once the page has loaded or failed, and reads
// the status from the answer's head.
class PageWatch : public QObject
{
    Q_OBJECT

public:
    // A loaded page that has not reported ready after this long gets its row.
    static constexpr int NotReadyMsecs = 3000;
    // A loaded page is asked for nothing every PingMsecs, in a world of its own; one whose
    // main thread has not answered for NotRespondingMsecs gets a row.
    static constexpr int PingMsecs = 1000;
    static constexpr int NotRespondingMsecs = 5000;
    // A refused ready report blocks once no other has followed it for this long: a page
    // may try again at once, and its next report may be taken.
    static constexpr int RefusedReadyMsecs = 250;

    explicit PageWatch(TrafficLog *traffic, QObject *parent = nullptr);

    // From when the window's page is the one it keeps: after its profile is given.
    void watch(QWidget *window, const QString &name);

    // Why the window's page is not open, in a few words; empty once it has reported
    // ready, or for a window that is not watched.
    QString problem(const QWidget *window) const;
    // The same for every window whose page is not open: "teacher: …; student 2: …",
    // with or without those that are still opening.
    QString problems(bool opening = true) const;
    // What keeps the named window's page from ever doing what a step waits for: its load
    // failed, its process ended, it stopped answering, or its ready report was refused.
    // Empty while it may still come.
    QString blocking(const QString &name) const;
    // "student 2: …" for each page that is not answering; empty when all are.
    QString unresponsive() const;

signals:
    void changed();

private:
    enum class State { Opening, Failed, Loaded, Ready };
    struct Page
    {
        QString name;
        State state = State::Opening;
        QString reason;
        QPointer<QWebEnginePage> page;
        // Counts the loads, so that a probe or a timer for an older one is moot.
        int load = 0;
        int probes = 0;
        // A probe is out: the reason of a failed load is still to be told whole.
        bool probing = false;
        // When the ping still unanswered was sent (on m_clock), or -1; and its number.
        qint64 pingSent = -1;
        int pings = 0;
        bool frozen = false;
        // Why this document's last ready report was refused, and when (on m_clock).
        QString refused;
        qint64 refusedAt = -1;
        // The plugin hears of a ready report before the dev host does: a refusal it writes
        // while handling one belongs to that report (its number), which must not clear it.
        int readies = 0;
        int refusedReady = -1;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;
    void onLoaded(QWidget *window, bool ok);
    void onFailed(QWidget *window, const QString &reason);
    // With the view's reason for a load that failed; empty for one that loaded.
    void probe(QWidget *window, const QUrl &address, const QString &failure);
    void checkReady(QWidget *window, int load);
    void set(QWidget *window, State state, const QString &reason);
    void ping();
    void answered(const QWidget *window, int ping);
    void refuseReady(const QWidget *window, const QString &reason, int ready);
    void onTraffic(const QString &window, const QString &call, const QString &text);

    TrafficLog *m_traffic;
    QNetworkAccessManager m_network;
    QHash<const QWidget *, Page> m_pages;
    QTimer m_pinger;
    QElapsedTimer m_clock;
};

#endif // PAGEWATCH_H
