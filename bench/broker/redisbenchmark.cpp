/*
 * Runs redis-benchmark as a child process and turns its CSV output into figures. Failures come
 * back in the error field, so callers check that before using the numbers.
 */
#include "redisbenchmark.h"

#include <QProcess>

namespace {

constexpr int WaitMsecs = 120000;

} // namespace

RedisBenchmarkFigures parseRedisBenchmarkCsv(const QString &output)
{
    // "test","rps","avg_latency_ms","min_latency_ms","p50_latency_ms","p95_latency_ms","p99_latency_ms",…
    RedisBenchmarkFigures figures;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Splitting on the quotes along with the comma keeps a comma inside a command's name from
        // breaking the cell. Only the outermost two quotes are left, and they are cut off below.
        QStringList cells = line.trimmed().split(QStringLiteral("\",\""));
        // Passes over the header and lines too short to hold the p99 in cell 6.
        if (cells.size() < 7 || cells.first() == QLatin1String("\"test"))
            continue;
        cells.first().remove(0, 1);
        cells.last().chop(1);
        bool rpsOk = false;
        bool p50Ok = false;
        bool p99Ok = false;
        figures.command = cells.at(0);
        figures.requestsPerSecond = cells.at(1).toDouble(&rpsOk);
        // Milliseconds to microseconds: "0.055" becomes 55.
        figures.p50Micros = cells.at(4).toDouble(&p50Ok) * 1000;
        figures.p99Micros = cells.at(6).toDouble(&p99Ok) * 1000;
        // The first line whose numbers all parse is the result; later ones are not read.
        if (rpsOk && p50Ok && p99Ok)
            return figures;
    }
    figures.error = QStringLiteral("redis-benchmark gave no figures: %1").arg(output.trimmed().left(200));
    return figures;
}

RedisBenchmarkFigures runRedisBenchmark(const QString &program, const QStringList &connection, int requests,
                                        const QStringList &command)
{
    QProcess process;
    // Error text joins the output, so the parser's message can quote it when there are no figures.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, connection
                               + QStringList{QStringLiteral("-c"), QStringLiteral("1"),
                                       QStringLiteral("-n"), QString::number(requests),
                                       QStringLiteral("--csv")}
                               + command);
    // Also false when the program could not be started, not just when time runs out.
    if (!process.waitForFinished(WaitMsecs)) {
        process.kill();
        process.waitForFinished(1000);
        RedisBenchmarkFigures failed;
        failed.error = QStringLiteral("redis-benchmark did not finish: %1").arg(process.errorString());
        return failed;
    }
    return parseRedisBenchmarkCsv(QString::fromUtf8(process.readAll()));
}
