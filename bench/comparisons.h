#ifndef COMPARISONS_H
#define COMPARISONS_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Benchmarks whose figures are reported as a ratio of two of their counters: a route
// over its floor, one route at a larger size over a smaller one, or what a structure
// takes over what it holds.
struct Comparison
{
    enum class Unit { Seconds, Bytes };

    std::string label;     // the benchmark's run name, "<name>/<argument>"
    std::string measured;  // counter names
    std::string reference;
    Unit unit = Unit::Seconds;
    double goal = 0;       // the largest acceptable ratio; 0 when there is none
    std::string ratio = "ratio"; // the counter with each repetition's own ratio
    std::string note;            // shown after the label
};

using BenchmarkFunction = void (*)(benchmark::State &);

// Registers a benchmark that times a route and its floor in turn (Interleaved::runRoute)
// at each size (none: one run without an argument); the goal applies at every size. The
// route is also reported over the same floor written with Qt's JSON writer, against
// qtGoal (0: none) at qtGoalSize (0: every size).
void registerRouteAndFloor(const std::string &name, BenchmarkFunction function,
                           const std::vector<int64_t> &sizes, double goal, int64_t qtGoalSize = 0,
                           double qtGoal = 0);

// Two ways to the same result timed in turn (Interleaved::run with these counter names),
// reported as measured over reference.
void registerPair(const std::string &name, BenchmarkFunction function, const std::vector<int64_t> &sizes,
                  int64_t goalSize, double goal, const char *measured, const char *reference);

// A route and its floor timed in turn (Interleaved::run) once, without a size, whose peak
// memory growth is reported too: the counters "routeHeap" and "floorHeap".
void registerRouteWithHeap(const std::string &name, BenchmarkFunction function, double goal, double heapGoal);

// The same for one route at two sizes, reported as "large" over "small".
void registerGrowth(const std::string &name, BenchmarkFunction function, double goal);

// A benchmark that reports sizes in bytes as the counters "measured" and "reference".
void registerBytes(const std::string &name, BenchmarkFunction function,
                   const std::vector<int64_t> &sizes, int64_t goalSize, double goal);

const std::vector<Comparison> &comparisons();

#endif // COMPARISONS_H
