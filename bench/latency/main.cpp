// Latency of the page-to-page route in the web engine flavour, beside its anchor, a
// bare two-page QWebChannel relay, and a bare echo, all measured in the same process.
#include "echoprobe.h"
#include "relayprobe.h"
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

// The route may take at most this many times what the bare relay takes, at p50 and p99.
constexpr double RelayGoal = 1.15;

void printRow(const char *label, const std::vector<double> &samples)
{
    std::printf("%-48s %9.3f %9.3f\n", label, percentile(samples, 50), percentile(samples, 99));
}

void printRatio(const char *label, const std::vector<double> &route, const std::vector<double> &relay)
{
    const double p50 = percentile(route, 50) / percentile(relay, 50);
    const double p99 = percentile(route, 99) / percentile(relay, 99);
    std::printf("%-48s %9.2f %9.2f  <= %.2f %s\n", label, p50, p99, RelayGoal,
                p50 <= RelayGoal && p99 <= RelayGoal ? "met" : "MISSED");
}

// A ratio the goal does not judge: what one part of the route's way costs by itself.
void printShare(const char *label, const std::vector<double> &of, const std::vector<double> &over)
{
    std::printf("%-48s %9.2f %9.2f\n", label, percentile(of, 50) / percentile(over, 50),
                percentile(of, 99) / percentile(over, 99));
}

void append(std::vector<double> &to, const std::vector<double> &from)
{
    to.insert(to.end(), from.begin(), from.end());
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
    // A fresh page's heap starts small: its first few hundred events meet collections
    // that later ones do not, the more so the more the page's scripts allocate. The
    // figures are of pages past that; --warmup 50 shows a fresh page's.
    const QCommandLineOption warmupOption(QStringLiteral("warmup"),
                                          QStringLiteral("Untimed events before them, in each round."),
                                          QStringLiteral("count"), QStringLiteral("500"));
    const QCommandLineOption moduleOption(QStringLiteral("module"),
                                          QStringLiteral("The plugin module to load."),
                                          QStringLiteral("path"), QStringLiteral(TAMSEL_MODULE));
    // Each round starts its pages' processes anew, and where their threads land moves a
    // round's figures by a tenth or more: more rounds, less of one round's luck.
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Rounds of relays and route in turn."),
                                          QStringLiteral("count"), QStringLiteral("10"));
    parser.addOptions({eventsOption, warmupOption, moduleOption, roundsOption});
    parser.process(app);
    const int events = parser.value(eventsOption).toInt();
    const int warmup = parser.value(warmupOption).toInt();
    const int rounds = parser.value(roundsOption).toInt();
    if (events < 1 || warmup < 0 || rounds < 1 || events < rounds) {
        std::fprintf(stderr, "--events and --rounds must be at least 1, --warmup at least 0,"
                             " and there must be no fewer events than rounds\n");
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
    // Relays and route take turns, so that all see the machine as it is at the time.
    std::vector<double> callOneWay, callRoundTrip, writeOneWay, writeRoundTrip;
    std::vector<double> worldOneWay, worldRoundTrip;
    std::vector<double> routeOneWay, routeRoundTrip, delivery;
    double clockStep = 0;
    for (int round = 0; round < rounds; ++round) {
        const int share = events / rounds + (round < events % rounds ? 1 : 0);
        RelayProbe callRelay(RelayProbe::Crossing::Call);
        RelayProbe writeRelay(RelayProbe::Crossing::Write);
        RelayProbe worldRelay(RelayProbe::Crossing::OwnWorldWrite);
        for (RelayProbe *relay : {&callRelay, &writeRelay, &worldRelay}) {
            if (!relay->run(warmup, share, timeoutMs)) {
                std::fprintf(stderr, "the relay pages did not finish\n");
                return 1;
            }
        }
        RouteProbe route(plugin);
        if (!route.run(warmup, share, timeoutMs)) {
            std::fprintf(stderr, "the teacher and student pages did not finish\n");
            return 1;
        }
        append(callOneWay, callRelay.oneWay);
        append(callRoundTrip, callRelay.roundTrip);
        append(writeOneWay, writeRelay.oneWay);
        append(writeRoundTrip, writeRelay.roundTrip);
        append(worldOneWay, worldRelay.oneWay);
        append(worldRoundTrip, worldRelay.roundTrip);
        append(routeOneWay, route.oneWay);
        append(routeRoundTrip, route.roundTrip);
        append(delivery, route.delivery);
        clockStep = route.clockStep;
    }

    std::printf("Engine latency, %d events after %d untimed, relays and route in %d rounds"
                " (milliseconds)\n", events, warmup, rounds);
    std::printf("%-48s %9s %9s\n", "", "p50", "p99");
    printRow("bare QWebChannel echo, page -> C++ -> page", echo.roundTrips);
    printRow("  of the echo, in C++ on the way back", echo.sendTimes);
    // The route's reports leave its pages as property writes: the relay that writes too
    // is the least a change costs; the one that calls a slot is the earlier anchor.
    printRow("bare relay, page writes a property, one way", writeOneWay);
    printRow("bare relay, page writes a property, round trip", writeRoundTrip);
    printRow("bare relay, page calls a slot, one way", callOneWay);
    printRow("bare relay, page calls a slot, round trip", callRoundTrip);
    // The route keeps its channel in a world the page cannot reach: this relay does too,
    // and shows what that world costs by itself.
    printRow("bare relay, own world writes a property, one way", worldOneWay);
    printRow("bare relay, own world writes a property, rnd trip", worldRoundTrip);
    printRow("teacher event -> student onSomethingChanged", routeOneWay);
    printRow("teacher event -> student answer back", routeRoundTrip);
    printRow("  of the one way, in C++ on the way out", delivery);
    printRatio("route over writing relay, one way", routeOneWay, writeOneWay);
    printRatio("route over writing relay, round trip", routeRoundTrip, writeRoundTrip);
    printRatio("route over calling relay, one way", routeOneWay, callOneWay);
    printRatio("route over calling relay, round trip", routeRoundTrip, callRoundTrip);
    printShare("own-world relay over writing relay, one way", worldOneWay, writeOneWay);
    printShare("own-world relay over writing relay, round trip", worldRoundTrip, writeRoundTrip);
    printShare("route over own-world relay, one way", routeOneWay, worldOneWay);
    printShare("route over own-world relay, round trip", routeRoundTrip, worldRoundTrip);
    std::printf("page clock step: %.3f ms\n", clockStep);
    return 0;
}
