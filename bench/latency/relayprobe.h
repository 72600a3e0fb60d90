#ifndef RELAYPROBE_H
#define RELAYPROBE_H

#include <QObject>
#include <QString>

#include <vector>

// What one page of the bare relay reaches over its channel: the texts it sends, and
// the texts the other page sent it.
class RelayEndpoint : public QObject
{
    Q_OBJECT

public slots:
    void send(const QString &text) { emit sent(text); }
    void listening() { emit pageListening(); }
    void done(const QString &resultsText) { emit finished(resultsText); }

signals:
    // Carries a text from the other page to this one.
    void delivered(const QString &text);
    void sent(const QString &text);
    void pageListening();
    void finished(const QString &resultsText);
};

// The least a change from one page to another costs in one process: two plain
// QWebEngineViews, each with a QWebChannel, and C++ handing each text the one page
// sends straight to the other. The pages play the route's parts, timed the same way.
class RelayProbe
{
public:
    // False when the pages did not report all their events within the time allowed.
    bool run(int warmup, int events, int timeoutMs);

    std::vector<double> oneWay;    // milliseconds
    std::vector<double> roundTrip; // milliseconds
};

#endif // RELAYPROBE_H
