#ifndef MONOTONIC_H
#define MONOTONIC_H

#include <chrono>
#include <cstdint>

// Nanoseconds on the steady clock. On Linux it is CLOCK_MONOTONIC, one clock for every
// process of the machine, so a time taken in one process can be subtracted in another.
inline std::int64_t monotonicNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#endif // MONOTONIC_H
