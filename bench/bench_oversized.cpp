// A change of a million items, far more than a page takes: refused, with debug output on
// and off, timed beside writing the page's limit's worth of its text and no more.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "compactjson.h"
#include "flavour.h"
#include "floors.h"
#include "interleaved.h"
#include "peakmemory.h"
#include "pluginwebview.h"
#include "windowstate.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace {

constexpr int Items = 1000000;
constexpr qint64 PageLimit = WindowState::MaxPageText - CompactJson::ItemsCallFrame;

// The items' text is past the page's limit long before its end: the route may do no more
// than the floor, which writes it once up to a little past the limit (and the "json="
// line's head from it, with debug output on) and keeps nothing. The peak growth of
// resident memory while each runs once shows whether the route held more than that.
void oversizedChange(benchmark::State &state, bool debugOff)
{
    // The refusal's warning is left out of the output, as the log sink is left out of the figures.
    QLoggingCategory::setFilterRules(debugOff ? QStringLiteral("default.debug=false\ntamsel.plugin.warning=false")
                                              : QStringLiteral("tamsel.plugin.warning=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    BenchRig rig;
    PluginWebView *view = rig.readyStudentWindow();
    if (!view) {
        state.SkipWithError("no page reported ready");
        return;
    }
    giveToken(view);
    const QJsonObject message = changeMessage(answerItems(Items));
    // What the route kept of one call goes before the next is timed, as it would with the event loop running.
    const auto settle = [] {
        Flavour::settle();
        QCoreApplication::processEvents();
    };
    bool called = false;
    const QMetaObject::Connection calls =
        QObject::connect(view, &PluginWebView::sig_invoked, [&called] { called = true; });
    const double routeHeap = PeakMemory::growth([&] { rig.plugin.recvData(view, message); });
    settle();
    QObject::disconnect(calls);
    if (called || WindowState::of(view)->lessonSize() != 0) {
        state.SkipWithError("the change was not refused");
        return;
    }
    const double floorHeap = PeakMemory::growth([&] { Floor::refuseChange(message, PageLimit); });
    if (Floor::refuseChange(message, PageLimit) <= PageLimit) {
        state.SkipWithError("the floor's text is within the page's limit");
        return;
    }
    Interleaved::run(
        state, [&] { rig.plugin.recvData(view, message); }, [&] { Floor::refuseChange(message, PageLimit); },
        settle);
    if (routeHeap >= 0 && floorHeap > 0) {
        state.counters["routeHeap"] = routeHeap;
        state.counters["floorHeap"] = floorHeap;
        state.counters["heapRatio"] = routeHeap / floorHeap;
    }
}

void oversizedLogged(benchmark::State &state)
{
    oversizedChange(state, false);
}

void oversizedQuiet(benchmark::State &state)
{
    oversizedChange(state, true);
}

} // namespace

void registerOversizedBenchmarks()
{
    registerRouteWithHeap("HostChange/oversized", oversizedLogged, RouteGoal, RouteGoal);
    registerRouteWithHeap("HostChange/oversizedQuiet", oversizedQuiet, RouteGoal, RouteGoal);
}
