#ifndef RATIOREPORTER_H
#define RATIOREPORTER_H

#include "comparisons.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The usual console output, followed by a table of the registered comparisons: the
// median over repetitions of each counter, and of the ratio each repetition measured.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Plain columns: the output goes to files and documents as often as to a terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

    // True when a benchmark stopped with an error, such as a route that did not
    // produce what its floor does.
    bool failed() const { return m_failed; }

private:
    using Counters = std::map<std::string, double>;

    // Medians of the counters of one benchmark; empty when it did not run.
    Counters mediansOf(const std::string &key) const;

    std::map<std::string, std::vector<Counters>> m_samples;
    std::map<std::string, Counters> m_medians;
    bool m_failed = false;
};

#endif // RATIOREPORTER_H
