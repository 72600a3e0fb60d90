#ifndef BENCHMARKS_H
#define BENCHMARKS_H

// A route may take at most this many times what its floor takes.
constexpr double RouteGoal = 1.3;

void registerHostDeliveryBenchmarks();
void registerPendingMessagesBenchmark();
void registerPageBusinessBenchmarks();
void registerPageReadyBenchmarks();
void registerPortalBenchmarks();
void registerLessonMemoryBenchmarks();
void registerWriterBenchmarks();

#endif // BENCHMARKS_H
