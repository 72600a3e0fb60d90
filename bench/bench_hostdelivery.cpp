// Host change messages: to a ready page, to a page not yet ready whose lesson already
// holds items, with the host's debug output off, and many of them waiting for one page.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "flavour.h"
#include "floors.h"
#include "interleaved.h"
#include "pluginwebview.h"
#include "windowstate.h"

#include <optional>
#include <vector>

namespace {

// Whether the window's lesson holds exactly these items, in order. Reading them marks
// them as given, so the window's document is then taken to have been given nothing.
bool lessonHolds(PluginWebView *view, const QJsonArray &items)
{
    WindowState *state = WindowState::of(view);
    const bool holds = state->takeUnsent() == Floor::itemsText(items) && state->allSent();
    state->documentStarted();
    return holds;
}

QJsonArray joined(QJsonArray first, const QJsonArray &second)
{
    for (const QJsonValue &item : second)
        first.append(item);
    return first;
}

// The route: recvData on a ready page, which takes the change at once and keeps it
// in the lesson. The floor serialises the items once and builds the "json=" line and
// the page text around that one text: less the contract does not allow, as the line
// and the page both carry the items. The page call is one crossing of the carrier
// alone (the engine flavour: a bare channel into a listening page). With the host's
// debug output off the line must cost nothing: the floor does not write it at all,
// and the route must not have built it either.
// A change as the client writes it, {"data":{"items":[...]},"type":"change"}, or as a
// host that passes a teacher's snapshot on writes it: the snapshot whole as the data,
// lesson code and title beside the items.
enum class Envelope { Items, Snapshot };

QJsonObject changeIn(Envelope envelope, const QJsonArray &items)
{
    if (envelope == Envelope::Items)
        return changeMessage(items);
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                       {QStringLiteral("data"), Floor::snapshot(QStringLiteral("LESSON-1"),
                                                                QStringLiteral("Quick question"), items)}};
}

void changeToReadyPage(benchmark::State &state, bool debugOff, Envelope envelope = Envelope::Items)
{
    std::optional<DebugOff> quiet;
    if (debugOff)
        quiet.emplace();
    BenchRig rig;
    PluginWebView *view = rig.readyStudentWindow();
    if (view)
        giveToken(view);
    Flavour::FloorPage page;
    if (!view || !page.ready()) {
        state.SkipWithError("no page reported ready");
        return;
    }
    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject message = changeIn(envelope, items);
    Floor::HostChange floor(&page);
    {
        Flavour::PageWatch watch(view);
        const quint64 lines = DebugLines::written();
        rig.plugin.recvData(view, message);
        if (debugOff && DebugLines::written() != lines) {
            state.SkipWithError("a debug line was written with debug output off");
            return;
        }
        floor.deliver(message);
        if (!watch.took(Floor::itemsText(items)) || !page.took(Floor::itemsText(items))) {
            state.SkipWithError("the page did not receive the delivered items");
            return;
        }
        if (WindowState::of(view)->lessonSize() != floor.lesson().size()) {
            state.SkipWithError("the lesson does not keep the delivered items");
            return;
        }
    }
    Floor::timeRoute(
        state, [&] { rig.plugin.recvData(view, message); }, [&] { floor.deliver(message); },
        Flavour::settle);
}

void changeToReadyPageLogged(benchmark::State &state)
{
    changeToReadyPage(state, false);
}

void changeToReadyPageQuiet(benchmark::State &state)
{
    changeToReadyPage(state, true);
}

void snapshotChangeToReadyPage(benchmark::State &state)
{
    changeToReadyPage(state, false, Envelope::Snapshot);
}

// A page not ready yet, whose lesson holds as many items as the change brings: the
// change is merged into it. The floor appends the one serialisation's items to a
// lesson text of the same length, the least that keeps them for the page.
void changeToWaitingPage(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.studentWindow();
    giveToken(view);
    const int count = int(state.range(0));
    const QJsonArray earlier = answerItems(count);
    const QJsonArray items = answerItems(count, count);
    const QJsonObject message = changeMessage(items);
    Floor::HostChange floor(nullptr);
    rig.plugin.recvData(view, changeMessage(earlier));
    floor.deliver(changeMessage(earlier));
    rig.plugin.recvData(view, message);
    if (!lessonHolds(view, joined(earlier, items))) {
        state.SkipWithError("the lesson does not hold the earlier items and then the delivered ones");
        return;
    }
    floor.deliver(message);
    Floor::timeRoute(
        state, [&] { rig.plugin.recvData(view, message); }, [&] { floor.deliver(message); },
        Flavour::settle);
}

// One answer a message, as students answer one by one while the page still loads:
// 20,000 messages against 10,000, each run from an empty lesson, in turn.
void messagesWaitingForPage(benchmark::State &state)
{
    BenchRig rig;
    struct Run
    {
        PluginWebView *view;
        QJsonArray items;
        std::vector<QJsonObject> messages;
    };
    const auto prepare = [&rig](int count) {
        Run run{rig.studentWindow(), answerItems(count), {}};
        run.messages.reserve(size_t(count));
        for (const QJsonValue &item : run.items)
            run.messages.push_back(changeMessage(QJsonArray{item}));
        return run;
    };
    const Run small = prepare(10000);
    const Run large = prepare(20000);
    const auto deliverAll = [&rig](const Run &run) {
        for (const QJsonObject &message : run.messages)
            rig.plugin.recvData(run.view, message);
        WindowState::of(run.view)->startLesson();
    };
    for (const Run *run : {&small, &large}) {
        for (const QJsonObject &message : run->messages)
            rig.plugin.recvData(run->view, message);
        if (!lessonHolds(run->view, run->items)) {
            state.SkipWithError("the lesson does not hold every item in order");
            return;
        }
        WindowState::of(run->view)->startLesson();
    }
    Interleaved::run(
        state, [&] { deliverAll(large); }, [&] { deliverAll(small); }, Flavour::settle, "large",
        "small");
}

} // namespace

void registerHostDeliveryBenchmarks()
{
    registerRouteAndFloor("HostChange/readyPage", changeToReadyPageLogged, {1, 100, 10000}, RouteGoal,
                          10000, QtFloorGoal);
    registerRouteAndFloor("HostChange/readyPageQuiet", changeToReadyPageQuiet, {1, 100, 10000},
                          RouteGoal, 10000, QtFloorGoal);
    registerRouteAndFloor("HostChange/waitingPage", changeToWaitingPage, {1, 100, 10000}, RouteGoal,
                          10000, QtFloorGoal);
    registerRouteAndFloor("HostChange/readyPageSnapshot", snapshotChangeToReadyPage, {1, 100, 10000},
                          RouteGoal, 10000, QtFloorGoal);
}

void registerPendingMessagesBenchmark()
{
    registerGrowth("PendingMessages", messagesWaitingForPage, 2.3);
}
