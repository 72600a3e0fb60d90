#ifndef FANOUTRUN_H
#define FANOUTRUN_H

#include "benchbroker.h"
#include "fanoutcheck.h"
#include "redisbenchmark.h"

#include <QString>

#include <memory>
#include <vector>

struct FanOutSettings
{
    int students = 200;
    int processes = 4;
    int items = 200;
    int paceMsecs = 20;
    int roundTrips = 500;
    int benchmarkRequests = 20000;
    BrokerMode mode = BrokerMode::Plain;
    QString cores; // as the run's table names them
};

// Percentiles of one set of samples, in microseconds.
struct Spread
{
    double p50 = 0;
    double p99 = 0;
    size_t count = 0;
};
Spread spreadOf(const std::vector<double> &micros);

struct FanOutFigures
{
    Spread fanOut;
    // The first and the last page each student process delivers to: the broker's share,
    // and what the process's own deliveries before it add.
    Spread firstPages;
    Spread lastPages;
    // From the send to the student process, before any page has the change.
    Spread arrivals;
    // The bare round trip with the lesson's pause before each, and with none.
    Spread bare;
    Spread bareBackToBack;
    // The same paced XADDs read by as many idle readers as the lesson has student
    // processes, each woken by the broker as those are.
    Spread bareIdle;
    RedisBenchmarkFigures xadd;
    RedisBenchmarkFigures xread;
    double longestToHostMicros = 0;
    int lost = 0;
    int duplicates = 0;
    int outOfOrder = 0;
    bool delivered = false; // every page got every item once, in order
    double ratio() const { return bare.p99 > 0 ? fanOut.p99 / bare.p99 : 0; }
    double ratioBackToBack() const { return bareBackToBack.p99 > 0 ? fanOut.p99 / bareBackToBack.p99 : 0; }
    double ratioIdle() const { return bareIdle.p99 > 0 ? fanOut.p99 / bareIdle.p99 : 0; }
};

// One teacher process and student processes of engine-less pages over a redis-server of
// the run's own, reached as the mode says: the bare round trip first, then the lesson's
// changes, then redis-benchmark, all against the same server and the same way.
class FanOutRun
{
public:
    explicit FanOutRun(const FanOutSettings &settings);

    // False when the run could not be made; error() says why. A run whose pages missed
    // items is made, and its figures say so.
    bool run();
    const FanOutFigures &figures() const { return m_figures; }
    QString error() const { return m_error; }
    QString summary(double goal) const;

private:
    bool runLesson(const BenchBroker &broker, const QVector<SeatRange> &rooms);
    bool fail(const QString &why);

    FanOutSettings m_settings;
    FanOutFigures m_figures;
    QString m_error;
};

#endif // FANOUTRUN_H
