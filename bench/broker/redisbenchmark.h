#ifndef REDISBENCHMARK_H
#define REDISBENCHMARK_H

#include <QString>
#include <QStringList>

// One command timed by redis-benchmark, one client, as its --csv line gives it.
struct RedisBenchmarkFigures
{
    QString command;
    double requestsPerSecond = 0;
    double p50Micros = 0;
    double p99Micros = 0;
    QString error; // empty when the figures were read
};

// connection: the options that reach the broker (-h, -p, --tls, --user...).
RedisBenchmarkFigures runRedisBenchmark(const QString &program, const QStringList &connection, int requests,
                                        const QStringList &command);

// The figures from redis-benchmark's --csv output; error set when it holds none.
RedisBenchmarkFigures parseRedisBenchmarkCsv(const QString &output);

#endif // REDISBENCHMARK_H
