// A change made in the page, on its way to the host as the window's snapshot.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "floors.h"
#include "pluginwebview.h"
#include "viewstate.h"

namespace {

const QString LessonCode = QStringLiteral("LC-4711");

void pageChangeToHost(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.studentWindow();
    view->setProperty(ViewState::LessonCode, LessonCode);
    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject event{{QStringLiteral("items"), items}};
    const QString name = QStringLiteral("onSomethingChanged");

    QJsonObject sent;
    const QMetaObject::Connection keep = QObject::connect(
        &rig.plugin, &IToolPlugin::dataSended,
        [&sent](QWidget *, const QJsonObject &objData) { sent = objData; });
    emit view->sig_business(name, event, QString());
    QObject::disconnect(keep);
    if (sent != Floor::snapshot(LessonCode, rig.plugin.m_strTitle, items)) {
        state.SkipWithError("the host did not receive the window's snapshot");
        return;
    }
    // Timed with one receiver that does nothing: the dispatch is the plugin's cost,
    // what the host does with the snapshot is not.
    QObject::connect(&rig.plugin, &IToolPlugin::dataSended, [](QWidget *, const QJsonObject &) {});
    for (auto _ : state)
        emit view->sig_business(name, event, QString());
}

void pageChangeToHostFloor(benchmark::State &state)
{
    const QString title = BenchRig().plugin.m_strTitle;
    const QJsonArray items = answerItems(int(state.range(0)));
    for (auto _ : state) {
        QJsonObject snapshot = Floor::snapshot(LessonCode, title, items);
        benchmark::DoNotOptimize(snapshot);
    }
}

} // namespace

void registerPageBusinessBenchmarks()
{
    registerRouteAndFloor("PageChange", pageChangeToHost, pageChangeToHostFloor, {1, 100, 10000},
                          10000, RouteGoal);
}
