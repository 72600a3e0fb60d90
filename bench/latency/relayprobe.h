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
    // The other way out of a page: a property write, which the channel does not answer,
    // where it answers every slot's call with a message of its own.
    Q_PROPERTY(QString text READ noText WRITE send NOTIFY textUnchanged)

public:
    QString noText() const { return QString(); }

public slots:
    void send(const QString &text) { emit sent(text); }
    void listening() { emit pageListening(); }
    void done(const QString &resultsText) { emit finished(resultsText); }

signals:
    // Carries a text from the other page to this one.
    void delivered(const QString &text);
    void sent(const QString &text);
    // Never sent: the channel warns of a writable property without a signal of its own.
    void textUnchanged();
    void pageListening();
    void finished(const QString &resultsText);
};

// The least a change from one page to another costs in one process: two plain
// QWebEngineViews, each with a QWebChannel, and C++ handing each text the one page
// sends straight to the other. The pages play the route's parts, timed the same way.
class RelayProbe
{
public:
    // How a page hands its text to C++: a call of the endpoint's slot, a write of its
    // property, or a DOM event to a script of a world of its own that holds the channel
    // and writes the property, as the route's pages do.
    enum class Crossing { Call, Write, OwnWorldWrite };

    explicit RelayProbe(Crossing crossing)
        : m_crossing(crossing)
    {
    }

    // False when the pages did not report all their events within the time allowed.
    bool run(int warmup, int events, int timeoutMs);

    std::vector<double> oneWay;    // milliseconds
    std::vector<double> roundTrip; // milliseconds

private:
    Crossing m_crossing;
};

#endif // RELAYPROBE_H
