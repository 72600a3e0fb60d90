// What the dev host shows and keeps of the traffic: the panel, the printed traffic and
// a recording hold no form of the classroom's token, and a row written late keeps its place.
#include "traffic/trafficlog.h"
#include "traffic/trafficrecorder.h"

#include <QtTest>

class tst_Traffic : public QObject
{
    Q_OBJECT

private slots:
    void trafficHidesTheToken_data();
    void trafficHidesTheToken();
    void heldRowKeepsItsPlace_data();
    void heldRowKeepsItsPlace();
    void heldRowStopsTheDrop();
};

void tst_Traffic::trafficHidesTheToken_data()
{
    QTest::addColumn<QString>("text");

    // Forms a page writes of the token it read from its address, then reports or sends
    // back as an item.
    QTest::newRow("as it is") << R"(tk "a\b"! ü€)";
    QTest::newRow("JSON-escaped, as in a payload") << R"(tk \"a\\b\"! ü€)";
    QTest::newRow("as the address has it") << "tk%20%22a%5Cb%22%21%20%C3%BC%E2%82%AC";
    QTest::newRow("percent-encoded in lower case") << "tk%20%22a%5cb%22%21%20%c3%bc%e2%82%ac";
    QTest::newRow("as encodeURIComponent writes it") << "tk%20%22a%5Cb%22!%20%C3%BC%E2%82%AC";
    QTest::newRow("form-encoded") << "tk+%22a%5Cb%22%21+%C3%BC%E2%82%AC";
    QTest::newRow("as escape() writes it") << "tk%20%22a%5Cb%22%21%20%FC%u20AC";
}

// The panel, the printed traffic and a recording show *** wherever a form of the token was.
void tst_Traffic::trafficHidesTheToken()
{
    QFETCH(QString, text);
    const QString token = QStringLiteral("tk \"a\\b\"! \u00fc\u20ac");

    TrafficLog log;
    log.setSecret(token);
    log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingChanged"),
               QStringLiteral("before ") + text + QStringLiteral(" after"));
    log.recordReport(QStringLiteral("student 1"), QStringLiteral("business ") + text, text);
    const TrafficLog::Entry &call = log.entries().at(1);
    const TrafficLog::Entry &report = log.entries().at(0);
    QCOMPARE(call.text, QStringLiteral("before *** after"));
    QCOMPARE(report.name, QStringLiteral("business ***"));
    QVERIFY2(!TrafficLog::format(report).contains(QLatin1String("tk")), qPrintable(TrafficLog::format(report)));

    // A recording hides the token of entries given to it unhidden, too.
    const TrafficLog::Entry unhidden{0, TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"),
                                     QStringLiteral("onSomethingChanged"), text + QStringLiteral("!")};
    QCOMPARE(TrafficRecorder::line(unhidden, token).value(QStringLiteral("payload")).toString(),
             QStringLiteral("***!"));
}

void tst_Traffic::heldRowKeepsItsPlace_data()
{
    // Steps: "hold NAME", "fill NAME", "record NAME", "report NAME" (a page report), "mark".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names"); // the rows, in order, once all is done
    QTest::addColumn<QList<int>>("settled"); // what each settled signal said

    QTest::newRow("rows recorded meanwhile go after it")
        << QStringList{"record a", "mark", "hold sent", "record b", "record c", "fill sent", "mark"}
        << QStringList{"a", "sent", "b", "c"} << QList<int>{1, 4};
    QTest::newRow("a page report goes ahead of it")
        << QStringList{"record a", "mark", "hold sent", "record b", "report r", "fill sent", "mark"}
        << QStringList{"a", "r", "sent", "b"} << QList<int>{1, 2, 4};
    QTest::newRow("a mark meanwhile settles up to it, the fill the rest")
        << QStringList{"hold sent", "record b", "mark", "record c", "fill sent", "mark"}
        << QStringList{"sent", "b", "c"} << QList<int>{0, 2, 3};
    QTest::newRow("a report after a mark meanwhile goes after it")
        << QStringList{"hold sent", "record b", "mark", "record c", "report r", "fill sent"}
        << QStringList{"sent", "b", "r", "c"} << QList<int>{0, 0, 4};
    QTest::newRow("two held rows filled the other way round")
        << QStringList{"hold one", "hold two", "record b", "fill two", "fill one", "mark"}
        << QStringList{"one", "two", "b"} << QList<int>{3};
    QTest::newRow("two held rows filled in turn")
        << QStringList{"hold one", "record a", "hold two", "record b", "fill one", "fill two", "mark"}
        << QStringList{"one", "a", "two", "b"} << QList<int>{4};
}

// A row held for its text takes its place and its time when held, whatever is recorded
// before it is filled; nothing past it settles, so a recording writes every row in order.
void tst_Traffic::heldRowKeepsItsPlace()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, settled);

    TrafficLog log;
    QList<int> said;
    connect(&log, &TrafficLog::settled, this, [&said](int upTo) { said.append(upTo); });
    QStringList written;
    connect(&log, &TrafficLog::settled, this, [&](int upTo) {
        for (int row = written.size(); row < upTo; ++row)
            written.append(log.at(row).name);
    });
    QHash<QString, int> held;
    for (const QString &step : steps) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("hold")) {
            held.insert(name, log.hold(TrafficLog::Crossing::PluginToHost, QStringLiteral("teacher"), name));
        } else if (verb == QLatin1String("fill")) {
            log.fill(held.value(name), QStringLiteral("text of ") + name);
        } else if (verb == QLatin1String("record")) {
            log.record(TrafficLog::Crossing::HostToPlugin, QStringLiteral("student 1"), name);
        } else if (verb == QLatin1String("report")) {
            log.recordReport(QStringLiteral("student 1"), name, QString());
        } else {
            log.mark();
        }
    }
    QStringList got;
    for (const TrafficLog::Entry &entry : log.entries())
        got.append(entry.name);
    QCOMPARE(got, names);
    QCOMPARE(said, settled);
    QCOMPARE(written, names.mid(0, settled.constLast()));
    for (const TrafficLog::Entry &entry : log.entries()) {
        if (held.contains(entry.name))
            QCOMPARE(entry.text, QStringLiteral("text of ") + entry.name);
    }
}

// Over the limit, rows go only once settled: those ahead of a held row may, none from it
// on, so that its place is still there when it is filled. Whoever writes settled rows out
// still sees every one, in order.
void tst_Traffic::heldRowStopsTheDrop()
{
    TrafficLog log;
    log.setLimit(2);
    QStringList written;
    connect(&log, &TrafficLog::settled, this, [&](int upTo) {
        for (int row = qMax(int(written.size()), log.firstRow()); row < upTo; ++row)
            written.append(log.at(row).name);
    });
    const auto record = [&log](const char *name) {
        log.record(TrafficLog::Crossing::HostToPlugin, QStringLiteral("student 1"), QLatin1String(name));
        log.mark();
    };
    const auto names = [&log] {
        QStringList all;
        for (const TrafficLog::Entry &entry : log.entries())
            all.append(entry.name);
        return all;
    };
    record("a");
    const int held = log.hold(TrafficLog::Crossing::PluginToHost, QStringLiteral("teacher"), QStringLiteral("sent"));
    record("b");
    record("c");
    record("d");
    QCOMPARE(log.firstRow(), 1);
    QCOMPARE(names(), QStringList({"b", "c", "d"}));
    QCOMPARE(written, QStringList({"a"}));

    log.fill(held, QStringLiteral("{}"));
    QCOMPARE(log.firstRow(), 3);
    QCOMPARE(log.endRow(), 5);
    QCOMPARE(names(), QStringList({"c", "d"}));
    QCOMPARE(written, QStringList({"a", "sent", "b", "c", "d"}));
}

QTEST_APPLESS_MAIN(tst_Traffic)
#include "tst_traffic.moc"
