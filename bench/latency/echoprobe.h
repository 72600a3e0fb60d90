#ifndef ECHOPROBE_H
#define ECHOPROBE_H

#include <QObject>
#include <QString>

#include <vector>

// What the echo page reaches over its channel: every text it sends comes straight back.
class EchoEndpoint : public QObject
{
    Q_OBJECT

public slots:
    void echo(const QString &text);
    void done(const QString &timesText);

signals:
    void echoed(const QString &text);
    void finished(const QString &timesText);

public:
    // How long sending each text back took in C++, up to the engine, milliseconds.
    std::vector<double> sendTimes;
};

// The least a page-to-C++-to-page exchange costs: a plain QWebEngineView and
// QWebChannel, no plugin and no bridge of ours, timed on the page's clock.
class EchoProbe
{
public:
    // False when the page did not report all its trips within the time allowed.
    bool run(int warmup, int events, int timeoutMs);

    std::vector<double> roundTrips; // milliseconds
    std::vector<double> sendTimes;  // the C++ part of each, on the way back, milliseconds
};

#endif // ECHOPROBE_H
