// Latency of the page-to-page route in the web engine flavour, beside a bare
// QWebChannel echo measured in the same process.
#include "echoprobe.h"
#include "engineprocess.h"
#include "itoolplugin.h"
#include "routeprobe.h"
#include "samples.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPluginLoader>

#include <cstdio>

namespace {

// The plugin's debug lines are dropped: the figures leave out a host's log sink.
void dropDebugLines(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void printRow(const char *label, const std::vector<double> &samples)
{
    std::printf("%-48s %9.3f %9.3f\n", label, percentile(samples, 50), percentile(samples, 99));
}

} // namespace

int main(int argc, char *argv[])
{
    prepareEngineProcess();
    qInstallMessageHandler(dropDebugLines);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times page-to-page changes through the plugin and a bare QWebChannel echo."));
    parser.addHelpOption();
    const QCommandLineOption eventsOption(QStringLiteral("events"),
                                          QStringLiteral("Timed events of each kind."),
                                          QStringLiteral("count"), QStringLiteral("1000"));
    const QCommandLineOption warmupOption(QStringLiteral("warmup"),
                                          QStringLiteral("Untimed events before them."),
                                          QStringLiteral("count"), QStringLiteral("50"));
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QStringLiteral("The plugin module to load."),
                                          QStringLiteral("path"), QStringLiteral(TAMSEL_MODULE));
    parser.addOptions({eventsOption, warmupOption, moduleOption});
    parser.process(app);
    const int events = parser.value(eventsOption).toInt();
    const int warmup = parser.value(warmupOption).toInt();
    if (events < 1 || warmup < 0) {
        std::fprintf(stderr, "--events must be at least 1 and --warmup at least 0\n");
        return 2;
    }
    const int timeoutMs = 30000 + 20 * (events + warmup);

    QPluginLoader loader(parser.value(moduleOption));
    auto *plugin = qobject_cast<IToolPlugin *>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "cannot load the plugin: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    plugin->m_strTitle = QStringLiteral("Quick question");
    plugin->init();

    EchoProbe echo;
    if (!echo.run(warmup, events, timeoutMs)) {
        std::fprintf(stderr, "the echo page did not finish\n");
        return 1;
    }
    RouteProbe route(plugin);
    if (!route.run(warmup, events, timeoutMs)) {
        std::fprintf(stderr, "the teacher and student pages did not finish\n");
        return 1;
    }

    std::printf("Engine latency, %d events after %d untimed (milliseconds)\n", events, warmup);
    std::printf("%-48s %9s %9s\n", "", "p50", "p99");
    printRow("bare QWebChannel echo, page -> C++ -> page", echo.roundTrips);
    printRow("  of the echo, in C++ on the way back", echo.sendTimes);
    printRow("teacher event -> student onSomethingChanged", route.oneWay);
    printRow("teacher event -> student answer back", route.roundTrip);
    printRow("  of the one way, in C++ on the way out", route.delivery);
    std::printf("route p50 over echo p50: %.2f; page clock step: %.3f ms\n",
                percentile(route.oneWay, 50) / percentile(echo.roundTrips, 50), route.clockStep);
    return 0;
}
