#ifndef COMPARISONS_H
#define COMPARISONS_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// Benchmarks whose times are reported as a ratio: a route over its floor, or the
// same route at a larger size over a smaller one.
struct Comparison
{
    std::string label;
    std::string numerator;   // "<benchmark name>/<argument>"
    std::string denominator;
    double goal = 0;         // the largest acceptable ratio; 0 when there is none
};

using BenchmarkFunction = void (*)(benchmark::State &);

// Registers "<name>/route" and "<name>/floor" for each size (none: one run without
// an argument) and compares them; the goal applies at goalSize, or to every size
// when goalSize is 0.
void registerRouteAndFloor(const std::string &name, BenchmarkFunction route,
                           BenchmarkFunction floor, const std::vector<int64_t> &sizes,
                           int64_t goalSize, double goal);

// Registers "<name>/route" at both sizes and compares the larger run with the smaller.
void registerGrowth(const std::string &name, BenchmarkFunction route, int64_t smallSize,
                    int64_t largeSize, double goal);

const std::vector<Comparison> &comparisons();

#endif // COMPARISONS_H
