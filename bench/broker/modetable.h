#ifndef MODETABLE_H
#define MODETABLE_H

#include "benchbroker.h"
#include "fanoutrun.h"

#include <QString>
#include <QVector>

#include <vector>

// The runs of one mode, in the order they were made.
struct ModeRuns
{
    BrokerMode mode = BrokerMode::Plain;
    std::vector<FanOutFigures> runs;
};

// The medians over a mode's runs, and how they stand to its own bare round trip and to the
// plain runs of the same invocation.
struct ModeMedians
{
    double p50 = 0;
    double p99 = 0;
    double bareP50 = 0;
    double bareP99 = 0;
    double overBare = 0;   // p99 over its own bare p99
    double overIdle = 0;   // p99 over its own idle readers' p99
    double p50OverPlain = 0;
    double p99OverPlain = 0; // 0 where no plain run was made
};

double median(std::vector<double> values);
// One row for each entry of modes; the plain row is found among them.
QVector<ModeMedians> modeMedians(const QVector<ModeRuns> &modes);
// Each run's figures, then the medians, with the goal for the p99 over the bare round trip's.
QString modeTable(const QVector<ModeRuns> &modes, double goal);

#endif // MODETABLE_H
