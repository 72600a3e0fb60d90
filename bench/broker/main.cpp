// Fan-out of a lesson over the broker: one teacher and many students in processes of
// their own on this machine, each change timed from the teacher's dataSended to every
// student page's call, beside the broker's own bare round trip from the same run. The
// modes take turns (plain, roles, tls, plain, ...), so that what the broker's access
// check and TLS cost is seen beside the plain run under the same load.
#include "fanoutrun.h"
#include "modetable.h"
#include "runcores.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

#include <benchmark/benchmark.h>

namespace {

// The fan-out's p99 may be at most this many times the bare round trip's: on five cores
// or more, and on fewer, where the run's six processes share them.
constexpr double Goal = 2.0;
constexpr double GoalOnFewerCores = 3.0;
constexpr int EnoughCores = 5;

bool readSettings(const QStringList &arguments, FanOutSettings *settings, QVector<BrokerMode> *modes,
                  int *repetitions, QVector<int> *cores, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a lesson's fan-out over a redis-server of its own."));
    parser.addHelpOption();
    struct Count
    {
        const char *name;
        const char *description;
        int *value;
        int least;
    };
    const Count counts[] = {
        {"students", "Student pages (default 200).", &settings->students, 1},
        {"processes", "Student processes the pages are spread over (default 4).", &settings->processes, 1},
        {"items", "Changes the teacher publishes (default 200).", &settings->items, 1},
        {"pace-ms", "Milliseconds between changes (default 20).", &settings->paceMsecs, 0},
        {"round-trips", "Bare XADD to XREAD round trips of each kind (default 500).", &settings->roundTrips, 1},
        {"requests", "Requests of each redis-benchmark command (default 20000).", &settings->benchmarkRequests, 1},
        {"repetitions", "Runs of each mode, in turns (default 3).", repetitions, 1},
    };
    const QCommandLineOption modeOption(
        QStringLiteral("modes"),
        QStringLiteral("How the processes reach the broker, comma-separated (default plain,roles,tls): plain, the "
                       "default user; roles, a user for each role as scripts/run-broker.sh makes them; tls, those "
                       "users over TLS alone."),
        QStringLiteral("LIST"), QStringLiteral("plain,roles,tls"));
    parser.addOption(modeOption);
    const QCommandLineOption coresOption(
        QStringLiteral("cores"),
        QStringLiteral("The CPU cores the whole run is pinned to, such as 10-14 (default: the cores it may run on "
                       "when started, as taskset gives them)."),
        QStringLiteral("LIST"));
    parser.addOption(coresOption);
    for (const Count &count : counts)
        parser.addOption({QString::fromLatin1(count.name), QString::fromLatin1(count.description), QStringLiteral("N")});
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        *message = parser.helpText();
        return false;
    }
    for (const Count &count : counts) {
        const QString name = QString::fromLatin1(count.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const int value = parser.value(name).toInt(&ok);
        if (!ok || value < count.least) {
            *message = QStringLiteral("--%1 takes a whole number of at least %2").arg(name).arg(count.least);
            return false;
        }
        *count.value = value;
    }
    if (parser.isSet(coresOption) && !RunCores::parse(parser.value(coresOption), cores, message))
        return false;
    return parseModes(parser.value(modeOption), modes, message);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    FanOutSettings settings;
    QVector<BrokerMode> modes;
    int repetitions = 3;
    QVector<int> cores;
    QString message;
    if (!readSettings(app.arguments(), &settings, &modes, &repetitions, &cores, &message)) {
        QTextStream(stderr) << message << '\n';
        return 2;
    }
    // Pinned before anything is started, so that every process of the run is.
    if (!cores.isEmpty() && !RunCores::pin(cores, &message)) {
        QTextStream(stderr) << message << '\n';
        return 2;
    }
    cores = RunCores::own();
    settings.cores = QStringLiteral("%1 (%2)").arg(RunCores::text(cores)).arg(cores.size());
    const double goal = cores.size() >= EnoughCores ? Goal : GoalOnFewerCores;
    const QString started = QStringLiteral("cores %1, load average %2 at the start (%3 UTC)")
                                .arg(settings.cores, RunCores::loadAverage(),
                                     QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    QTextStream(stdout) << "tamsel-broker-load: " << started << Qt::endl;
    benchmark::AddCustomContext("cores", RunCores::text(cores).toStdString());

    bool failed = false;
    QVector<ModeRuns> results;
    for (BrokerMode mode : modes)
        results.append(ModeRuns{mode, {}});
    // Each mode's last run in full, after Google Benchmark's table.
    QVector<QString> details(results.size());
    // Registered in turns: Google Benchmark's own repetitions would run one mode's back to back.
    for (int repetition = 1; repetition <= repetitions; ++repetition) {
        for (int index = 0; index < results.size(); ++index) {
            ModeRuns &result = results[index];
            const QString name = QStringLiteral("BrokerFanOut/mode:%1/students:%2/processes:%3/items:%4/run:%5")
                                     .arg(modeName(result.mode)).arg(settings.students).arg(settings.processes)
                                     .arg(settings.items).arg(repetition);
            FanOutSettings own = settings;
            own.mode = result.mode;
            // One run is one measurement: its figures are percentiles over every page and item.
            QString &detail = details[index];
            const auto measure = [&failed, &result, &detail, own, goal](benchmark::State &state) {
                for (auto _ : state) {
                    FanOutRun run(own);
                    if (!run.run()) {
                        failed = true;
                        state.SkipWithError(run.error().toStdString().c_str());
                        return;
                    }
                    const FanOutFigures &f = run.figures();
                    result.runs.push_back(f);
                    failed = failed || !f.delivered;
                    state.counters["p50_us"] = f.fanOut.p50;
                    state.counters["p99_us"] = f.fanOut.p99;
                    state.counters["bare_p50_us"] = f.bare.p50;
                    state.counters["bare_p99_us"] = f.bare.p99;
                    state.counters["back_to_back_p99_us"] = f.bareBackToBack.p99;
                    state.counters["idle_readers_p99_us"] = f.bareIdle.p99;
                    state.counters["p99_over_idle_readers"] = f.ratioIdle();
                    state.counters["xadd_p99_us"] = f.xadd.p99Micros;
                    state.counters["xread_p99_us"] = f.xread.p99Micros;
                    state.counters["p99_over_bare"] = f.ratio();
                    state.counters["lost"] = f.lost;
                    if (!f.delivered)
                        state.SkipWithError("not every page got every item once, in order");
                    detail = run.summary(goal);
                }
            };
            benchmark::RegisterBenchmark(name.toStdString().c_str(), measure)
                ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QTextStream out(stdout);
    for (const QString &detail : details)
        out << '\n' << detail;
    out << '\n' << modeTable(results, goal) << "Run on " << started << ", load average "
        << RunCores::loadAverage() << " at the end.\n";
    return failed ? 1 : 0;
}
