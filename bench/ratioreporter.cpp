#include "ratioreporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

std::string keyOf(const benchmark::BenchmarkReporter::Run &run)
{
    const std::string &args = run.run_name.args;
    return args.empty() ? run.run_name.function_name : run.run_name.function_name + '/' + args;
}

double seconds(const benchmark::BenchmarkReporter::Run &run)
{
    return run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

std::string timeText(double value)
{
    char text[32];
    if (value >= 1e-3)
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
        if (run.run_type == Run::RT_Iteration)
            m_samples[keyOf(run)].push_back(seconds(run));
        else if (run.aggregate_name == "median")
            m_medians[keyOf(run)] = seconds(run);
    }
}

double RatioReporter::medianSeconds(const std::string &key) const
{
    const auto median = m_medians.find(key);
    if (median != m_medians.end())
        return median->second;
    const auto found = m_samples.find(key);
    if (found == m_samples.end() || found->second.empty())
        return 0;
    std::vector<double> values = found->second;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    char line[200];
    std::snprintf(line, sizeof line, "\n%-40s %14s %14s %8s  %s\n", "Comparison (median CPU time)",
                  "measured", "reference", "ratio", "goal");
    out << line;
    for (const Comparison &comparison : comparisons()) {
        const double numerator = medianSeconds(comparison.numerator);
        const double denominator = medianSeconds(comparison.denominator);
        if (numerator <= 0 || denominator <= 0)
            continue; // filtered out, or stopped with an error
        const double ratio = numerator / denominator;
        std::string goal;
        if (comparison.goal > 0) {
            char text[40];
            std::snprintf(text, sizeof text, "<= %.2f %s", comparison.goal,
                          ratio <= comparison.goal ? "met" : "MISSED");
            goal = text;
        }
        std::snprintf(line, sizeof line, "%-40s %14s %14s %8.2f  %s\n", comparison.label.c_str(),
                      timeText(numerator).c_str(), timeText(denominator).c_str(), ratio,
                      goal.c_str());
        out << line;
    }
}
