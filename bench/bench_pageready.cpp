// A teacher page reporting ready, and the opening payload it is sent back.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "flavour.h"
#include "floors.h"
#include "interleaved.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"

namespace {

// Two codes in turn, so that every report stores a new one as a first report does.
const QString LessonCodes[] = {QStringLiteral("LC-4711"), QStringLiteral("LC-4712")};

// The route: the ready report through the plugin to the page's opening call. The floor
// is the least the contract allows: the "json info:" line of the report; the lesson
// code stored and the opening list set on the window, because receivers of started
// may read the opening snapshot through data(view); the payload built with the
// layout as it is at the report and serialised once for both the "json=" line and
// the page; started emitted; the list cleared. The opening list is a constant here.
void teacherReady(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.teacherWindow();
    PluginWebView floorView;
    QObject::connect(&floorView, &PluginWebView::sig_ready, [&](const QJsonObject &objReport) {
        Floor::writeLine("json info:", Floor::serialised(objReport));
        const QJsonValue code = objReport.value(QLatin1String(Protocol::LessonCodeKey));
        if (!code.isString())
            return;
        floorView.setProperty(ViewState::LessonCode, code.toString());
        floorView.setProperty(ViewState::EventData, Floor::openingList());
        const QByteArray text = Floor::serialised(Floor::openingPayload(rig.plugin, code.toString()));
        Floor::writeLine("json=", text);
        emit rig.plugin.started(&floorView);
        floorView.invokeJS(QLatin1String(Protocol::AddedCall), QString::fromUtf8(text));
        floorView.setProperty(ViewState::EventData, QVariant());
    });

    const QJsonObject reports[] = {
        {{QLatin1String(Protocol::LessonCodeKey), LessonCodes[0]}},
        {{QLatin1String(Protocol::LessonCodeKey), LessonCodes[1]}},
    };
    {
        Flavour::PageWatch watch(view);
        Flavour::PageWatch floorWatch(&floorView);
        emit view->sig_ready(reports[0]);
        emit floorView.sig_ready(reports[0]);
        const QString expected = QString::fromUtf8(Floor::serialised(Floor::openingPayload(rig.plugin, LessonCodes[0])));
        if (!watch.took(expected) || !floorWatch.took(expected)) {
            state.SkipWithError("the page did not receive its opening payload");
            return;
        }
    }
    size_t turn = 0;
    size_t floorTurn = 0;
    Floor::timeRoute(
        state, [&] { emit view->sig_ready(reports[++turn % 2]); },
        [&] { emit floorView.sig_ready(reports[++floorTurn % 2]); });
}

} // namespace

void registerPageReadyBenchmarks()
{
    registerRouteAndFloor("TeacherReady", teacherReady, {}, RouteGoal);
}
