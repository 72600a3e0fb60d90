// How the fan-out run reads what it got: the pages' reports, against every item once and in
// order, redis-benchmark's figures, and the modes' runs in one table.
#include "benchbroker.h"
#include "fanoutcheck.h"
#include "modetable.h"
#include "redisbenchmark.h"
#include "runcores.h"

#include <QtTest>

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first for its rows. QFETCH and QTEST find a column by its name as a string, so a renamed column
// must be renamed in both slots. The checks work on literal text and figures, so no broker is
// started.
class tst_BrokerLoad : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
    void latencies();
    void redisBenchmarkCsv_data();
    void redisBenchmarkCsv();
    void modes_data();
    void modes();
    void medians();
    void modeWithoutRuns();
    void cores_data();
    void cores();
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
    // Seat 1 lacks revision 2. The gap counts as one loss and does not make revision 3 out of
    // order.
    QTest::newRow("an item lost")
        << QStringList{"1 1:10,3:30", "2 1:11,2:21,3:31"} << 1 << 0 << 0 << 0 << 0 << false;
    // The second copy counts as a duplicate alone, though its time differs from the first one's.
    QTest::newRow("an item twice")
        << QStringList{"1 1:10,2:20,2:25,3:30", "2 1:11,2:21,3:31"} << 0 << 1 << 0 << 0 << 0 << false;
    // A swap counts once, for the revision that comes after a higher one, not once for each of the
    // two.
    QTest::newRow("two items swapped")
        << QStringList{"1 1:10,3:30,2:20", "2 1:11,2:21,3:31"} << 0 << 0 << 1 << 0 << 0 << false;
    // Seat 2 is never added, so all three of its items are lost: the check has to know the
    // expected seats beforehand.
    QTest::newRow("a page that never reported")
        << QStringList{"1 1:10,2:20,3:30"} << 3 << 0 << 0 << 0 << 0 << false;
    // An empty list of changes is a valid report, so this is three losses and nothing malformed.
    QTest::newRow("a page that got nothing")
        << QStringList{"1 1:10,2:20,3:30", "2 "} << 3 << 0 << 0 << 0 << 0 << false;
    // Only revisions 1 to 3 were sent, so 4 is a stray and neither a duplicate nor a loss.
    QTest::newRow("a revision never sent")
        << QStringList{"1 1:10,2:20,3:30,4:40", "2 1:11,2:21,3:31"} << 0 << 0 << 0 << 1 << 0 << false;
    QTest::newRow("a seat not in the run")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2:21,3:31", "9 1:12"} << 0 << 0 << 0 << 0 << 1 << false;
    // The second report is refused as a whole: its revision 1 does not count as a duplicate.
    QTest::newRow("a seat reported twice")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2:21,3:31", "2 1:11"} << 0 << 0 << 0 << 0 << 1 << false;
    // One bad pair, 2-21, voids the whole report. The good pairs beside it are dropped as well,
    // hence three lost and not one.
    QTest::newRow("a report that does not parse")
        << QStringList{"1 1:10,2:20,3:30", "2 1:11,2-21,3:31"} << 3 << 0 << 0 << 0 << 1 << false;
}

void tst_BrokerLoad::verdict()
{
    QFETCH(QStringList, reports);
    // The seats and the count of three must match the reports in verdict_data, since every
    // expected loss is counted from them.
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
    // Seat 2 is added first, yet seat 1 leads the result, as the order comes from the
    // constructor's list. Within a seat the times stay as they arrived, 2.5 before 1.5. The 900000
    // is a second copy of revision 2 and is left out, so a late duplicate cannot stretch the
    // percentiles.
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

    // The columns are in milliseconds while the figures are in microseconds: 0.047 is expected as
    // 47 and 0.191 as 191.
    const QString header = QStringLiteral(
        "\"test\",\"rps\",\"avg_latency_ms\",\"min_latency_ms\",\"p50_latency_ms\",\"p95_latency_ms\",\"p99_latency_ms\",\"max_latency_ms\"\n");
    QTest::newRow("a command's line")
        << header + "\"XADD s * f v\",\"15673.98\",\"0.056\",\"0.024\",\"0.047\",\"0.079\",\"0.191\",\"4.407\"\n"
        << "XADD s * f v" << 15673.98 << 47.0 << 191.0 << true;
    // A header without a line below it must set the error, so that zeros are not taken for
    // measured figures.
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

void tst_BrokerLoad::modes_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("modes"); // empty where the list is refused

    QTest::newRow("all three, in the order given") << "tls,plain,roles" << QStringList{"tls", "plain", "roles"};
    QTest::newRow("one") << "roles" << QStringList{"roles"};
    // One unknown name refuses the whole list, the known plain included.
    QTest::newRow("an unknown mode") << "plain,ssl" << QStringList();
    QTest::newRow("a mode twice") << "plain,roles,plain" << QStringList();
    // A lone comma holds no name at all, and a list without modes is refused.
    QTest::newRow("none") << "," << QStringList();
}

void tst_BrokerLoad::modes()
{
    QFETCH(QString, names);
    QVector<BrokerMode> modes;
    QString problem;
    const bool parsed = parseModes(names, &modes, &problem);
    QStringList got;
    for (BrokerMode mode : modes)
        got << modeName(mode);
    // What a refused list leaves in modes is not checked; the row then stands for the refusal by
    // its empty list.
    QTEST(parsed ? got : QStringList(), "modes");
    QCOMPARE(problem.isEmpty(), parsed);
}

// Each mode's median over its own runs, over its own bare round trip, and over the plain
// runs' median, whichever order the modes ran in.
void tst_BrokerLoad::medians()
{
    // The idle readers' p99 is set to twice the bare one, so the ratio over idle is always half
    // the ratio over bare, and a mix-up of the two would show.
    const auto run = [](double p50, double p99, double bareP99) {
        FanOutFigures figures;
        figures.fanOut = Spread{p50, p99, 1};
        figures.bare = Spread{10, bareP99, 1};
        figures.bareIdle = Spread{20, 2 * bareP99, 1};
        return figures;
    };
    // Plain stands in the middle, so one row before it and one after it both need its medians. The
    // runs are unsorted, and tls has an even number of them.
    const QVector<ModeRuns> modes{
        {BrokerMode::Roles, {run(120, 600, 200), run(110, 440, 220), run(500, 2000, 250)}},
        {BrokerMode::Plain, {run(100, 400, 200), run(300, 900, 100), run(90, 500, 250)}},
        {BrokerMode::Tls, {run(150, 800, 400), run(140, 700, 350)}},
    };
    const QVector<ModeMedians> rows = modeMedians(modes);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).p50, 120.0);
    QCOMPARE(rows.at(0).p99, 600.0);
    QCOMPARE(rows.at(0).bareP99, 220.0);
    // The medians divided by each other would give 600 / 220, about 2.7, so this line tells the
    // two ways apart.
    QCOMPARE(rows.at(0).overBare, 3.0); // of 3.0, 2.0 and 8.0
    QCOMPARE(rows.at(0).overIdle, 1.5); // of 1.5, 1.0 and 4.0
    // The plain medians are 100 and 500, so these are 120 / 100 and 600 / 500.
    QCOMPARE(rows.at(0).p50OverPlain, 1.2);
    QCOMPARE(rows.at(0).p99OverPlain, 1.2);
    QCOMPARE(rows.at(1).p99OverPlain, 1.0);
    QCOMPARE(rows.at(1).overBare, 2.0); // of 2.0, 9.0 and 2.0
    QCOMPARE(rows.at(2).p50, 145.0); // two runs: the mean of the middle two
    QCOMPARE(rows.at(2).p99OverPlain, 1.5);

    // Without plain runs there is nothing to stand beside.
    const QVector<ModeMedians> alone = modeMedians({modes.at(2)});
    QCOMPARE(alone.at(0).p99OverPlain, 0.0);
    // The ratio over its own round trip needs no plain run: 800 / 400 and 700 / 350 are both 2.0.
    QCOMPARE(alone.at(0).overBare, 2.0);
}

// A mode whose every run failed says so: its empty figures are no goal met.
void tst_BrokerLoad::modeWithoutRuns()
{
    // A p99 of 300 over a bare 200 is 1.5, within the goal of 2.0 passed below.
    FanOutFigures figures;
    figures.fanOut = Spread{100, 300, 1};
    figures.bare = Spread{10, 200, 1};
    figures.bareIdle = Spread{20, 400, 1};
    const QStringList lines = modeTable({{BrokerMode::Plain, {figures}}, {BrokerMode::Tls, {}}}, 2.0)
                                  .split(QLatin1Char('\n'));
    // The line of a single run starts with the same mode name, so the word goal is what picks out
    // the medians row. An empty string comes back when there is none, and the endsWith checks then
    // fail.
    const auto lineOf = [&lines](const QString &mode) {
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("  ") + mode + QLatin1Char(' ')) && line.contains(QLatin1String("goal")))
                return line;
        }
        return QString();
    };
    QVERIFY2(lineOf(QStringLiteral("plain")).endsWith(QLatin1String("goal met")), qPrintable(lines.join('\n')));
    // Without runs the ratio is 0, which would pass as below the goal if it were compared.
    QVERIFY2(lineOf(QStringLiteral("tls")).endsWith(QLatin1String("goal not measured: no run ended")),
             qPrintable(lines.join('\n')));
}

void tst_BrokerLoad::cores_data()
{
    // The text column is what the parsed cores are written back as, which may differ from the list
    // given.
    QTest::addColumn<QString>("list");
    QTest::addColumn<QVector<int>>("cores"); // empty where the list is refused
    QTest::addColumn<QString>("text");

    QTest::newRow("a range") << "10-14" << QVector<int>{10, 11, 12, 13, 14} << "10-14";
    QTest::newRow("one core") << "3" << QVector<int>{3} << "3";
    QTest::newRow("cores and ranges") << "0,2,4-6" << QVector<int>{0, 2, 4, 5, 6} << "0,2,4-6";
    QTest::newRow("neighbours joined") << "1,2,3,5" << QVector<int>{1, 2, 3, 5} << "1-3,5";
    QTest::newRow("a range backwards") << "14-10" << QVector<int>() << QString();
    QTest::newRow("a core twice") << "1,1" << QVector<int>() << QString();
    // Cores 3 and 4 are in both ranges. Repeats are refused, not merged.
    QTest::newRow("ranges that overlap") << "1-4,3-5" << QVector<int>() << QString();
    QTest::newRow("out of order") << "4,2" << QVector<int>() << QString();
    QTest::newRow("nothing") << "" << QVector<int>() << QString();
    QTest::newRow("a negative core") << "-1" << QVector<int>() << QString();
    QTest::newRow("not a number") << "a-b" << QVector<int>() << QString();
    QTest::newRow("three ends") << "1-2-3" << QVector<int>() << QString();
    QTest::newRow("beyond any machine") << "0-100000" << QVector<int>() << QString();
}

void tst_BrokerLoad::cores()
{
    QFETCH(QString, list);
    QVector<int> cores;
    QString problem;
    const bool parsed = RunCores::parse(list, &cores, &problem);
    // Compared for refused lists too, so parse must leave cores empty when it fails, unlike in
    // modes().
    QTEST(cores, "cores");
    QCOMPARE(problem.isEmpty(), parsed);
    QTEST(parsed ? RunCores::text(cores) : QString(), "text");
}

// No application object is made, as nothing here needs an event loop. The moc include below is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(tst_BrokerLoad)
#include "tst_brokerload.moc"
