/*
 * Gathers counters while the library prints its usual console output, then adds one table row per
 * registered comparison. ReportRuns files the counters of each run under a key of function name
 * and arguments, and Finalize looks them up through mediansOf by the comparison's label, so a
 * label that differs from the key loses its row. Times stay in seconds until valueText formats
 * them.
 */
#include "ratioreporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

// Other parts of the run name, such as the repetition count, stay out of the key: a function Route
// with arguments 64/8 gives Route/64/8.
std::string keyOf(const benchmark::BenchmarkReporter::Run &run)
{
    const std::string &args = run.run_name.args;
    return args.empty() ? run.run_name.function_name : run.run_name.function_name + '/' + args;
}

// Needs at least one value, or middle - 1 would wrap round; mediansOf only passes lists it has put
// a value in. Sorted values 1, 2, 3, 10 give (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string valueText(double value, Comparison::Unit unit)
{
    char text[32];
    // A time of 0.00025 is below 1e-3 but not below 1e-6, so it prints as 250.000 us.
    if (unit == Comparison::Unit::Bytes)
        std::snprintf(text, sizeof text, "%.0f B", value);
    else if (value >= 1e-3)
        std::snprintf(text, sizeof text, "%.3f ms", value * 1e3);
    else if (value >= 1e-6)
        std::snprintf(text, sizeof text, "%.3f us", value * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", value * 1e9);
    return text;
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred) {
            m_failed = true;
            continue;
        }
        Counters counters;
        for (const auto &[name, counter] : run.counters)
            counters[name] = counter.value;
        // Repetitions pile up as samples; of the aggregates only the median is kept, so a mean or
        // deviation never mixes with them.
        if (run.run_type == Run::RT_Iteration)
            m_samples[keyOf(run)].push_back(counters);
        else if (run.aggregate_name == "median")
            m_medians[keyOf(run)] = counters;
    }
}

RatioReporter::Counters RatioReporter::mediansOf(const std::string &key) const
{
    // The library's own median wins; the samples are used only when it reported none, as with a
    // single repetition.
    const auto aggregate = m_medians.find(key);
    if (aggregate != m_medians.end())
        return aggregate->second;
    const auto found = m_samples.find(key);
    if (found == m_samples.end() || found->second.empty())
        return {};
    std::map<std::string, std::vector<double>> values;
    for (const Counters &sample : found->second)
        for (const auto &[name, value] : sample)
            values[name].push_back(value);
    Counters medians;
    for (const auto &[name, list] : values)
        medians[name] = median(list);
    return medians;
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    char line[200];
    std::snprintf(line, sizeof line, "\n%-52s %14s %14s %8s  %s\n", "Comparison (medians)",
                  "measured", "reference", "ratio", "goal");
    out << line;
    for (const Comparison &comparison : comparisons()) {
        const Counters counters = mediansOf(comparison.label);
        const auto measured = counters.find(comparison.measured);
        const auto reference = counters.find(comparison.reference);
        if (measured == counters.end() || reference == counters.end() || reference->second <= 0)
            continue; // filtered out, or stopped with an error
        // Each repetition's own ratio, where it measured one: both parts ran side by side.
        const auto own = counters.find(comparison.ratio);
        // The two ways can differ: measured 2, 9, 4 over reference 1, 3, 4 has ratios 2, 3, 1 with
        // median 2, but the medians 4 / 3 give 1.33.
        const double ratio = own != counters.end() ? own->second : measured->second / reference->second;
        std::string goal;
        if (comparison.goal > 0) {
            char text[40];
            std::snprintf(text, sizeof text, "<= %.2f %s", comparison.goal,
                          ratio <= comparison.goal ? "met" : "MISSED");
            goal = text;
        }
        const std::string label = comparison.label + comparison.note;
        std::snprintf(line, sizeof line, "%-52s %14s %14s %8.2f  %s\n", label.c_str(),
                      valueText(measured->second, comparison.unit).c_str(),
                      valueText(reference->second, comparison.unit).c_str(), ratio, goal.c_str());
        out << line;
    }
}
