// A change made in the page, on its way to the host as the window's snapshot.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "floors.h"
#include "interleaved.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"

namespace {

const QString LessonCode = QStringLiteral("LC-4711");

// The route: the page's event through the plugin to dataSended, which has one receiver
// that does nothing (what the host does with the snapshot is not the plugin's cost).
// The floor is the least the contract allows: the event reaches a handler through the
// view's signal; the items join the window's pending list, which means reading it and
// storing the merged list, because a receiver of dataSended may read it through
// data(view); the snapshot needs the window's lesson code; the list is cleared after.
// Four property accesses, where the plugin makes five (data(view) reads the list back).
void pageChangeToHost(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.studentWindow();
    view->setProperty(ViewState::LessonCode, LessonCode);
    PluginWebView floorView;
    floorView.setProperty(ViewState::LessonCode, LessonCode);
    const QString title = rig.plugin.m_strTitle;
    QObject::connect(&floorView, &PluginWebView::sig_business,
                     [&](const QString &strName, const QJsonObject &objEvent, const QString &) {
                         if (strName != QLatin1String(Protocol::ChangedEvent))
                             return;
                         const QJsonArray items = objEvent.value(QLatin1String(Protocol::ItemsKey)).toArray();
                         QJsonArray pending = items;
                         const QVariant stored = floorView.property(ViewState::EventData);
                         if (!stored.isNull()) {
                             pending = stored.toJsonArray();
                             for (const QJsonValue &item : items)
                                 pending.append(item);
                         }
                         floorView.setProperty(ViewState::EventData, pending);
                         emit rig.plugin.dataSended(
                             &floorView,
                             Floor::snapshot(floorView.property(ViewState::LessonCode).toString(), title, pending));
                         floorView.setProperty(ViewState::EventData, QVariant());
                     });

    const QJsonArray items = answerItems(int(state.range(0)));
    const QJsonObject event{{QStringLiteral("items"), items}};
    const QString name = QLatin1String(Protocol::ChangedEvent);

    QJsonObject sent;
    bool pendingCleared = false;
    const QMetaObject::Connection keep = QObject::connect(
        &rig.plugin, &IToolPlugin::dataSended, [&](QWidget *pWidget, const QJsonObject &objData) {
            sent = objData;
            pendingCleared = rig.plugin.data(pWidget) == objData;
        });
    emit view->sig_business(name, event, QString());
    QObject::disconnect(keep);
    const QJsonObject expected = Floor::snapshot(LessonCode, title, items);
    if (sent != expected || !pendingCleared || !view->property(ViewState::EventData).isNull()) {
        state.SkipWithError("the host did not receive the window's snapshot, or the list stayed pending");
        return;
    }
    QObject::connect(&rig.plugin, &IToolPlugin::dataSended, [](QWidget *, const QJsonObject &) {});
    Floor::timeRoute(
        state, [&] { emit view->sig_business(name, event, QString()); },
        [&] { emit floorView.sig_business(name, event, QString()); });
}

} // namespace

void registerPageBusinessBenchmarks()
{
    registerRouteAndFloor("PageChange", pageChangeToHost, {1, 100, 10000}, RouteGoal);
}
