/*
 * Registers benchmarks with Google Benchmark and records beside each one which of its counters are
 * to be set against each other. Each public register function first hands the benchmark to the
 * library, then adds one entry per size and ratio to a single list shared by the whole program. A
 * reader takes that list through comparisons() once registration is done. Counter names are plain
 * strings here, so the benchmark function has to set counters with exactly those names.
 */
#include "comparisons.h"

namespace {

// Built on first use, so it exists even if a static initialiser elsewhere registers first.
std::vector<Comparison> &registry()
{
    static std::vector<Comparison> all;
    return all;
}

benchmark::internal::Benchmark *registerOne(const std::string &name, BenchmarkFunction function,
                                            const std::vector<int64_t> &sizes)
{
    auto *benchmark = benchmark::RegisterBenchmark(name.c_str(), function);
    for (int64_t size : sizes)
        benchmark->Arg(size);
    return benchmark->Unit(benchmark::kMicrosecond);
}

// A goalSize of 0 applies the goal to every size. Otherwise, with sizes 100 and 1000 and goalSize
// 1000, only "name/1000" gets the goal and "name/100" gets 0, meaning none.
void compare(const std::string &name, const std::vector<int64_t> &sizes, int64_t goalSize,
             double goal, Comparison::Unit unit, const char *measured, const char *reference,
             const char *ratio = "ratio", const char *note = "")
{
    // The single 0 stands for "no size" and yields one entry under the bare name.
    const std::vector<int64_t> each = sizes.empty() ? std::vector<int64_t>{0} : sizes;
    for (int64_t size : each) {
        const std::string label = size ? name + '/' + std::to_string(size) : name;
        const bool judged = goalSize == 0 || size == goalSize;
        registry().push_back({label, measured, reference, unit, judged ? goal : 0, ratio, note});
    }
}

} // namespace

void registerRouteAndFloor(const std::string &name, BenchmarkFunction function,
                           const std::vector<int64_t> &sizes, double goal, int64_t qtGoalSize,
                           double qtGoal)
{
    registerOne(name, function, sizes)->UseManualTime();
    compare(name, sizes, 0, goal, Comparison::Unit::Seconds, "route", "floor");
    // Shares its label with the entry above; the note and the ratio counter tell them apart.
    compare(name, sizes, qtGoalSize, qtGoal, Comparison::Unit::Seconds, "route",
            "qtFloor", "qtRatio", " (Qt floor)");
}

void registerPair(const std::string &name, BenchmarkFunction function, const std::vector<int64_t> &sizes,
                  int64_t goalSize, double goal, const char *measured, const char *reference)
{
    registerOne(name, function, sizes)->UseManualTime();
    compare(name, sizes, goalSize, goal, Comparison::Unit::Seconds, measured, reference);
}

void registerRouteWithHeap(const std::string &name, BenchmarkFunction function, double goal, double heapGoal)
{
    // The later Unit call replaces the microseconds set in registerOne.
    registerOne(name, function, {})->UseManualTime()->Unit(benchmark::kMillisecond);
    compare(name, {}, 0, goal, Comparison::Unit::Seconds, "route", "floor");
    compare(name, {}, 0, heapGoal, Comparison::Unit::Bytes, "routeHeap", "floorHeap", "heapRatio", " (peak memory)");
}

void registerGrowth(const std::string &name, BenchmarkFunction function, double goal)
{
    registerOne(name, function, {})->UseManualTime()->Unit(benchmark::kMillisecond);
    compare(name, {}, 0, goal, Comparison::Unit::Seconds, "large", "small");
}

void registerBytes(const std::string &name, BenchmarkFunction function,
                   const std::vector<int64_t> &sizes, int64_t goalSize, double goal)
{
    // Sizes are reported, not times, so one iteration is enough.
    registerOne(name, function, sizes)->Iterations(1);
    compare(name, sizes, goalSize, goal, Comparison::Unit::Bytes, "measured", "reference");
}

const std::vector<Comparison> &comparisons()
{
    return registry();
}
