#include "comparisons.h"

namespace {

std::vector<Comparison> &registry()
{
    static std::vector<Comparison> all;
    return all;
}

std::string runKey(const std::string &name, const std::string &role, int64_t size)
{
    return name + '/' + role + (size ? '/' + std::to_string(size) : std::string());
}

benchmark::internal::Benchmark *registerOne(const std::string &name, BenchmarkFunction function,
                                            const std::vector<int64_t> &sizes)
{
    auto *benchmark = benchmark::RegisterBenchmark(name.c_str(), function);
    for (int64_t size : sizes)
        benchmark->Arg(size);
    return benchmark->Unit(benchmark::kMicrosecond);
}

} // namespace

void registerRouteAndFloor(const std::string &name, BenchmarkFunction route,
                           BenchmarkFunction floor, const std::vector<int64_t> &sizes,
                           int64_t goalSize, double goal)
{
    registerOne(name + "/route", route, sizes);
    registerOne(name + "/floor", floor, sizes);
    const std::vector<int64_t> each = sizes.empty() ? std::vector<int64_t>{0} : sizes;
    for (int64_t size : each) {
        const std::string label = size ? name + '/' + std::to_string(size) : name;
        const bool judged = goalSize == 0 || size == goalSize;
        registry().push_back({label, runKey(name, "route", size), runKey(name, "floor", size),
                              judged ? goal : 0});
    }
}

void registerGrowth(const std::string &name, BenchmarkFunction route, int64_t smallSize,
                    int64_t largeSize, double goal)
{
    registerOne(name + "/route", route, {smallSize, largeSize})->Unit(benchmark::kMillisecond);
    registry().push_back({name + '/' + std::to_string(largeSize) + " over "
                              + std::to_string(smallSize),
                          runKey(name, "route", largeSize), runKey(name, "route", smallSize),
                          goal});
}

const std::vector<Comparison> &comparisons()
{
    return registry();
}
