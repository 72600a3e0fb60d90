// A byte stream played as a whole lesson: windows opened, fed, reloaded, reported on,
// closed and deleted in any order, with the classroom relaying between them. The
// stress suite plays the same lessons from seeded random streams.
#include "fuzzing.h"
#include "lessonplay.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString failure = LessonPlay::run(Fuzzing::bytesOf(data, size));
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    FUZZ_CHECK(failure.isEmpty());
    return 0;
}
