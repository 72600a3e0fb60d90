/*
 * Boils each mode's runs down to medians and lays them out as text, one line for each run and then
 * one for each mode. modeTable prints the raw runs itself and calls modeMedians for the second
 * part; modeMedians takes its figures through medianOf and median, then sets them beside the plain
 * mode's through over. Rows and modes share one index throughout, so a row's name and its runs are
 * looked up by position. Zero stands for a figure that could not be had, which is why the verdict
 * looks at the runs before the ratio.
 */
#include "modetable.h"

#include <QTextStream>

#include <algorithm>

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the mean of
// the middle two: 150 and 140 give 145.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

namespace {

// field is a plain function pointer, so the lambdas handed in must capture nothing.
double medianOf(const std::vector<FanOutFigures> &runs, double (*field)(const FanOutFigures &))
{
    std::vector<double> values;
    for (const FanOutFigures &run : runs)
        values.push_back(field(run));
    return median(values);
}

// A base of zero gives 0 instead of infinity or NaN.
double over(double value, double base)
{
    return base > 0 ? value / base : 0;
}

} // namespace

QVector<ModeMedians> modeMedians(const QVector<ModeRuns> &modes)
{
    QVector<ModeMedians> rows;
    for (const ModeRuns &mode : modes) {
        ModeMedians row;
        row.p50 = medianOf(mode.runs, [](const FanOutFigures &f) { return f.fanOut.p50; });
        row.p99 = medianOf(mode.runs, [](const FanOutFigures &f) { return f.fanOut.p99; });
        row.bareP50 = medianOf(mode.runs, [](const FanOutFigures &f) { return f.bare.p50; });
        row.bareP99 = medianOf(mode.runs, [](const FanOutFigures &f) { return f.bare.p99; });
        // The median of the runs' own ratios, not the ratio of the medians, so each p99 is held
        // against the round trip of its own run. Ratios of 3.0, 2.0 and 8.0 give 3.0.
        row.overBare = medianOf(mode.runs, [](const FanOutFigures &f) { return f.ratio(); });
        row.overIdle = medianOf(mode.runs, [](const FanOutFigures &f) { return f.ratioIdle(); });
        rows.append(row);
    }
    // A second pass, because the plain mode may stand anywhere in the list and every row's medians
    // must be there first. Without plain runs the two fields keep their 0.
    for (int i = 0; i < modes.size(); ++i) {
        if (modes.at(i).mode != BrokerMode::Plain || modes.at(i).runs.empty())
            continue;
        // The plain row is divided by itself too and comes to 1.0. Only the OverPlain fields are
        // written, so the base stays the same throughout the loop.
        for (ModeMedians &row : rows) {
            row.p50OverPlain = over(row.p50, rows.at(i).p50);
            row.p99OverPlain = over(row.p99, rows.at(i).p99);
        }
    }
    return rows;
}

QString modeTable(const QVector<ModeRuns> &modes, double goal)
{
    QString text;
    QTextStream out(&text);
    const auto cell = [&](double value, int width) { out << QString::number(value, 'f', 1).rightJustified(width); };
    out << "Each run (us): mode, run, fan-out p50, p99, its own bare round trip's p50, p99, delivered\n";
    for (const ModeRuns &mode : modes) {
        for (size_t run = 0; run < mode.runs.size(); ++run) {
            const FanOutFigures &f = mode.runs.at(run);
            out << "  " << modeName(mode.mode).leftJustified(6) << " #" << (run + 1);
            for (double value : {f.fanOut.p50, f.fanOut.p99, f.bare.p50, f.bare.p99})
                cell(value, 10);
            out << "   " << (f.delivered ? "every item once, in order" : "NOT every item once, in order") << '\n';
        }
    }
    out << "\nMedians over the runs (us)   p50       p99  bare p50  bare p99  p99/bare  p99/idle  p50/plain  p99/plain\n";
    const QVector<ModeMedians> rows = modeMedians(modes);
    for (int i = 0; i < rows.size(); ++i) {
        const ModeMedians &row = rows.at(i);
        out << "  " << modeName(modes.at(i).mode).leftJustified(24);
        for (double value : {row.p50, row.p99, row.bareP50, row.bareP99})
            cell(value, 10);
        // The verdict uses the unrounded ratio: with a goal of 2.0, a ratio of 2.004 prints as
        // 2.00x and is still missed.
        out << QString::number(row.overBare, 'f', 2).rightJustified(9) << 'x'
            << QString::number(row.overIdle, 'f', 2).rightJustified(9) << 'x'
            << QString::number(row.p50OverPlain, 'f', 2).rightJustified(10) << 'x'
            << QString::number(row.p99OverPlain, 'f', 2).rightJustified(10) << "x   goal "
            // A mode whose every run failed has no figures, which must not read as a goal met.
            << (modes.at(i).runs.empty() ? "not measured: no run ended" : row.overBare <= goal ? "met" : "missed")
            << '\n';
    }
    out << "Goal: each mode's p99 at most " << QString::number(goal, 'f', 1)
        << "x its own bare round trip's, the runs' median.\n";
    return text;
}
