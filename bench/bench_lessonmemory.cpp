// What a window's lesson takes in memory, over the compact text of its items.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "floors.h"
#include "pluginwebview.h"
#include "windowstate.h"

#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under a sanitizer the heap is not glibc's, so nothing is measured there.
#if defined(__SANITIZE_ADDRESS__)
#define TAMSEL_HEAP_MEASURED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define TAMSEL_HEAP_MEASURED 0
#endif
#endif
#if !defined(TAMSEL_HEAP_MEASURED) && defined(__GLIBC__)
#define TAMSEL_HEAP_MEASURED 1
#endif

#if TAMSEL_HEAP_MEASURED

namespace {

// Bytes the program holds on the heap, large blocks of their own included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The lesson of a window whose page is not ready, built from one-item changes as
// students answer: the heap it holds once they have arrived, against the compact
// JSON text of its items, the least a lesson kept as text can take.
void lessonMemory(benchmark::State &state)
{
    BenchRig rig;
    const QJsonArray items = answerItems(int(state.range(0)));
    std::vector<QJsonObject> messages;
    messages.reserve(size_t(items.size()));
    for (const QJsonValue &item : items)
        messages.push_back(changeMessage(QJsonArray{item}));
    PluginWebView *warm = rig.studentWindow();
    PluginWebView *view = rig.studentWindow();
    // Whatever the first delivery makes once, such as the window's state, is not the lesson.
    rig.plugin.recvData(warm, messages.front());
    rig.plugin.recvData(view, changeMessage(QJsonArray()));

    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        for (const QJsonObject &message : messages)
            rig.plugin.recvData(view, message);
        held = heapInUse() - before;
    }
    if (WindowState::of(view)->takeUnsent() != Floor::itemsText(items)) {
        state.SkipWithError("the lesson does not hold every item in order");
        return;
    }
    state.counters["measured"] = held;
    state.counters["reference"] = double(Floor::serialised(items).size());
    state.counters["ratio"] = held / double(Floor::serialised(items).size());
}

} // namespace

void registerLessonMemoryBenchmarks()
{
    // A sweep from 1,000 to 100,000 items, 8 % apart, so that sizes just past a growth of
    // the lesson's buffer are among them wherever they fall.
    std::vector<int64_t> sizes;
    for (double n = 1000; n < 100000; n *= 1.08)
        sizes.push_back(int64_t(n));
    sizes.push_back(100000);
    registerBytes("LessonMemory", lessonMemory, sizes, 0, 2.0);
}

#else

void registerLessonMemoryBenchmarks() {}

#endif
