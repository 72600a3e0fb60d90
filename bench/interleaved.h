#ifndef INTERLEAVED_H
#define INTERLEAVED_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

// Two pieces of work timed in turn inside one benchmark: a route and its floor, or one
// route at two sizes. Both see the same machine at the same moment, so their ratio
// holds still even while other work comes and goes. Each iteration runs one block of
// each, the one that goes first changing every time; the counters give each one's
// thread CPU time per call and the ratio of the two totals.
namespace Interleaved {

inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Calls in one block: enough that reading the clock, itself a system call, stays
// below a percent of the block.
constexpr double BlockSeconds = 50e-6;

template<typename Work>
double timeBlock(Work &work, int calls)
{
    const double start = threadSeconds();
    for (int i = 0; i < calls; ++i)
        work();
    return threadSeconds() - start;
}

// settle runs untimed between blocks: the engine flavour lets the page catch up there.
template<typename Measured, typename Reference, typename Settle>
void run(benchmark::State &state, Measured &&measured, Reference &&reference, Settle &&settle,
         const char *measuredName = "route", const char *referenceName = "floor")
{
    const double once = std::max(timeBlock(measured, 1), 1e-9);
    settle();
    const int calls = std::clamp(int(std::ceil(BlockSeconds / once)), 1, 1000);
    double measuredSeconds = 0;
    double referenceSeconds = 0;
    bool measuredFirst = true;
    for (auto _ : state) {
        double first = 0;
        double second = 0;
        if (measuredFirst) {
            first = timeBlock(measured, calls);
            settle();
            second = timeBlock(reference, calls);
            measuredSeconds += first;
            referenceSeconds += second;
        } else {
            first = timeBlock(reference, calls);
            settle();
            second = timeBlock(measured, calls);
            referenceSeconds += first;
            measuredSeconds += second;
        }
        settle();
        measuredFirst = !measuredFirst;
        state.SetIterationTime(first + second);
    }
    const double total = double(state.iterations()) * calls;
    if (total == 0 || referenceSeconds <= 0)
        return;
    state.counters[measuredName] = measuredSeconds / total;
    state.counters[referenceName] = referenceSeconds / total;
    state.counters["ratio"] = measuredSeconds / referenceSeconds;
    state.counters["calls"] = calls;
}

template<typename Measured, typename Reference>
void run(benchmark::State &state, Measured &&measured, Reference &&reference)
{
    run(state, measured, reference, [] {});
}

// A route, its floor, and the same floor written with Qt's JSON writer: three blocks an
// iteration, the first of them moving on by one each time. The counters give each one's
// time per call, "ratio" (route over floor) and "qtRatio" (route over the Qt floor).
template<typename Route, typename Floor, typename QtFloor, typename Settle>
void runRoute(benchmark::State &state, Route &&route, Floor &&floor, QtFloor &&qtFloor, Settle &&settle)
{
    const double once = std::max(timeBlock(route, 1), 1e-9);
    settle();
    const int calls = std::clamp(int(std::ceil(BlockSeconds / once)), 1, 1000);
    double seconds[3] = {0, 0, 0};
    int first = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (int turn = 0; turn < 3; ++turn) {
            const int which = (first + turn) % 3;
            const double took = which == 0 ? timeBlock(route, calls)
                                : which == 1 ? timeBlock(floor, calls)
                                             : timeBlock(qtFloor, calls);
            seconds[which] += took;
            iteration += took;
            settle();
        }
        first = (first + 1) % 3;
        state.SetIterationTime(iteration);
    }
    const double total = double(state.iterations()) * calls;
    if (total == 0 || seconds[1] <= 0 || seconds[2] <= 0)
        return;
    state.counters["route"] = seconds[0] / total;
    state.counters["floor"] = seconds[1] / total;
    state.counters["qtFloor"] = seconds[2] / total;
    state.counters["ratio"] = seconds[0] / seconds[1];
    state.counters["qtRatio"] = seconds[0] / seconds[2];
    state.counters["calls"] = calls;
}

} // namespace Interleaved

#endif // INTERLEAVED_H
