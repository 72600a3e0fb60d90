// A teacher page reporting ready, and the opening payload it is sent back.
#include "benchmarks.h"

#include "benchrig.h"
#include "compactjson.h"
#include "comparisons.h"
#include "floors.h"
#include "pluginwebview.h"

namespace {

// Two codes in turn, so that every report stores a new one as a first report does.
const QString LessonCodes[] = {QStringLiteral("LC-4711"), QStringLiteral("LC-4712")};

void teacherReady(benchmark::State &state)
{
    BenchRig rig;
    PluginWebView *view = rig.teacherWindow();
    const QJsonObject reports[] = {
        {{QStringLiteral("lessonCode"), LessonCodes[0]}},
        {{QStringLiteral("lessonCode"), LessonCodes[1]}},
    };
    {
        PageCallRecorder call(view);
        emit view->sig_ready(reports[0]);
        if (call.text != compactJson(Floor::openingPayload(rig.plugin, LessonCodes[0]))) {
            state.SkipWithError("the page did not receive its opening payload");
            return;
        }
    }
    size_t turn = 0;
    for (auto _ : state)
        emit view->sig_ready(reports[++turn % 2]);
}

void teacherReadyFloor(benchmark::State &state)
{
    BenchRig rig;
    size_t turn = 0;
    for (auto _ : state) {
        const QString text = compactJson(Floor::openingPayload(rig.plugin, LessonCodes[++turn % 2]));
        Floor::writeJsonLine(text);
    }
}

} // namespace

void registerPageReadyBenchmarks()
{
    registerRouteAndFloor("TeacherReady", teacherReady, teacherReadyFloor, {}, 0, RouteGoal);
}
