// How the fan-out run reads what it got: the pages' reports, against every item once and in
// order, and redis-benchmark's figures.
#include "fanoutcheck.h"
#include "redisbenchmark.h"

#include <QtTest>

class tst_BrokerLoad : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void latencies();
    void redisBenchmarkCsv_data();
    void redisBenchmarkCsv();
};

void tst_BrokerLoad::verdict_data()
{
    // Three changes to seats 1 and 2; each report is "SEAT CHANGES".
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<int>("lost");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("outOfOrder");
    QTest::addColumn<int>("strays");
    QTest::addColumn<int>("malformed");
    QTest::addColumn<bool>("passed");

    QTest::newRow("every item once, in order")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2:21,3:31"} << 0 << 0 << 0 << 0 << 0 << true;
    QTest::newRow("an item lost")
        << QStringList{"1 1:10,3:30", "2 1:11,2:21,3:31"} << 1 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("an item twice")
        << QStringList{"1 1:10,2:20,2:25,3:30", "2 1:11,2:21,3:31"} << 0 << 1 << 0 << 0 << 0 << false;
    QTest::newRow("two items swapped")
        << QStringList{"1 1:10,3:30,2:20", "2 1:11,2:21,3:31"} << 0 << 0 << 1 << 0 << 0 << false;
    QTest::newRow("a page that never reported")
        << QStringList{"1 1:10,2:20,3:30"} << 3 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("a page that got nothing")
        << QStringList{"1 1:10,2:20,3:30", "2 "} << 3 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("a revision never sent")
        << QStringList{"1 1:10,2:20,3:30,4:40", "2 1:11,2:21,3:31"} << 0 << 0 << 0 << 1 << 0 << false;
    QTest::newRow("a seat not in the run")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2:21,3:31", "9 1:12"} << 0 << 0 << 0 << 0 << 1 << false;
    QTest::newRow("a seat reported twice")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2:21,3:31", "2 1:11"} << 0 << 0 << 0 << 0 << 1 << false;
    QTest::newRow("a report that does not parse")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2-21,3:31"} << 3 << 0 << 0 << 0 << 1 << false;
}

void tst_BrokerLoad::verdict()
{
    QFETCH(QStringList, reports);
    FanOutCheck check({1, 2}, 3);
    for (const QString &report : reports)
        check.addPage(report.section(QLatin1Char(' '), 0, 0).toInt(), report.section(QLatin1Char(' '), 1));
    QTEST(check.lost(), "lost");
    QTEST(check.duplicates(), "duplicates");
    QTEST(check.outOfOrder(), "outOfOrder");
    QTEST(check.strays(), "strays");
    QTEST(check.malformed(), "malformed");
    QTEST(check.passed(), "passed");
}

// Microseconds, a page's first copy of each item only, every seat's in the run's order.
void tst_BrokerLoad::latencies()
{
    FanOutCheck check({1, 2}, 2);
    check.addPage(2, QStringLiteral("1:3000,2:4000,2:900000"));
    check.addPage(1, QStringLiteral("2:2500,1:1500"));
    QCOMPARE(check.latencies(), (std::vector<double>{2.5, 1.5, 3.0, 4.0}));
    QCOMPARE(check.latenciesOf(2), (std::vector<double>{3.0, 4.0}));
}

void tst_BrokerLoad::redisBenchmarkCsv_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("command");
    QTest::addColumn<double>("rps");
    QTest::addColumn<double>("p50");
    QTest::addColumn<double>("p99");
    QTest::addColumn<bool>("ok");

    const QString header = QStringLiteral(
        "\"test\",\"rps\",\"avg_latency_ms\",\"min_latency_ms\",\"p50_latency_ms\",\"p95_latency_ms\",\"p99_latency_ms\",\"max_latency_ms\"\n");
    QTest::newRow("a command's line")
        << header + "\"XADD s * f v\",\"15673.98\",\"0.056\",\"0.024\",\"0.047\",\"0.079\",\"0.191\",\"4.407\"\n"
        << "XADD s * f v" << 15673.98 << 47.0 << 191.0 << true;
    QTest::newRow("the header alone") << header << QString() << 0.0 << 0.0 << 0.0 << false;
    QTest::newRow("an error instead")
        << QStringLiteral("Could not connect to Redis at 127.0.0.1:1: Connection refused\n")
        << QString() << 0.0 << 0.0 << 0.0 << false;
}

void tst_BrokerLoad::redisBenchmarkCsv()
{
    QFETCH(QString, output);
    const RedisBenchmarkFigures figures = parseRedisBenchmarkCsv(output);
    QTEST(figures.error.isEmpty(), "ok");
    QTEST(figures.command, "command");
    QTEST(figures.requestsPerSecond, "rps");
    QTEST(figures.p50Micros, "p50");
    QTEST(figures.p99Micros, "p99");
}

QTEST_APPLESS_MAIN(tst_BrokerLoad)
#include "tst_brokerload.moc"
