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

} // namespace Interleaved

#endif // INTERLEAVED_H
