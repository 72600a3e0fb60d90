#ifndef BENCHMARKS_H
#define BENCHMARKS_H

// A route may take at most this many times what its floor takes.
constexpr double RouteGoal = 1.3;
// A change route, written with the compact writer of our own, over its floor written
// with Qt's serialiser.
constexpr double QtFloorGoal = 0.7;

void registerHostDeliveryBenchmarks();
void registerOversizedBenchmarks();
void registerPendingMessagesBenchmark();
void registerPageBusinessBenchmarks();
void registerPageReadyBenchmarks();
void registerPortalBenchmarks();
void registerLessonMemoryBenchmarks();
void registerWriterBenchmarks();

#endif // BENCHMARKS_H
