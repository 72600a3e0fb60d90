// Host change messages: to a ready page, to a page not yet ready, and many of them
// waiting for one page.
#include "benchmarks.h"

#include "benchrig.h"
#include "compactjson.h"
#include "comparisons.h"
#include "floors.h"
#include "pluginwebview.h"
#include "viewstate.h"

#include <vector>

namespace {

// Empties the window's pending list, telling whether it held exactly the expected items.
bool takePending(PluginWebView *view, const QJsonArray &expected)
{
    const bool held = view->property(ViewState::EventData).toJsonArray() == expected;
    ViewState::clear(view, ViewState::EventData);
    return held;
}

void changeToReadyPage(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.readyStudentWindow();
    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject message = changeMessage(items);
    {
        PageCallRecorder call(view);
        rig.plugin.recvData(view, message);
        if (call.text != Floor::itemsText(items)) {
            state.SkipWithError("the page did not receive the delivered items");
            return;
        }
    }
    for (auto _ : state)
        rig.plugin.recvData(view, message);
}

void changeToReadyPageFloor(benchmark::State &state)
{
    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject message = changeMessage(items);
    for (auto _ : state) {
        Floor::writeJsonLine(compactJson(message));
        QString pageText = Floor::itemsText(items);
        benchmark::DoNotOptimize(pageText);
    }
}

// Every delivery starts from an empty pending list, so the list is cleared after each;
// the clearing is timed with the route.
void changeToWaitingPage(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.studentWindow();
    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject message = changeMessage(items);
    rig.plugin.recvData(view, message);
    if (!takePending(view, items)) {
        state.SkipWithError("the delivered items are not pending");
        return;
    }
    for (auto _ : state) {
        rig.plugin.recvData(view, message);
        ViewState::clear(view, ViewState::EventData);
    }
}

void changeToWaitingPageFloor(benchmark::State &state)
{
    const QJsonObject message = changeMessage(answerItems(int(state.range(0))));
    for (auto _ : state)
        Floor::writeJsonLine(compactJson(message));
}

// One answer a message, as students answer one by one while the page still loads.
void messagesWaitingForPage(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.studentWindow();
    const QJsonArray items = answerItems(int(state.range(0)));
    std::vector<QJsonObject> messages;
    messages.reserve(size_t(items.size()));
    for (const QJsonValue &item : items)
        messages.push_back(changeMessage(QJsonArray{item}));

    for (const QJsonObject &message : messages)
        rig.plugin.recvData(view, message);
    if (!takePending(view, items)) {
        state.SkipWithError("the pending list does not hold every item in order");
        return;
    }

    for (auto _ : state) {
        for (const QJsonObject &message : messages)
            rig.plugin.recvData(view, message);
        ViewState::clear(view, ViewState::EventData);
    }
}

} // namespace

void registerHostDeliveryBenchmarks()
{
    registerRouteAndFloor("HostChange/readyPage", changeToReadyPage, changeToReadyPageFloor,
                          {1, 100, 10000}, 10000, RouteGoal);
    registerRouteAndFloor("HostChange/waitingPage", changeToWaitingPage, changeToWaitingPageFloor,
                          {1, 100, 10000}, 10000, RouteGoal);
    registerGrowth("PendingMessages", messagesWaitingForPage, 10000, 20000, 2.3);
}
