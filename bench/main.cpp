// Each message route beside its floor, with the ratios in a table at the end.
#include "benchmarks.h"
#include "ratioreporter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The plugin's debug lines are dropped here, for routes and floors alike, so the
// figures leave out what a host's log sink costs.
void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The windows are never shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropDebugLines);
    QApplication app(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    registerHostDeliveryBenchmarks();
    registerPageBusinessBenchmarks();
    registerPageReadyBenchmarks();
    registerPortalBenchmarks();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
