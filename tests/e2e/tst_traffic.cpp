// What the dev host shows and keeps of the traffic: the panel, the printed traffic and
// a recording hold no form of the classroom's token, a row written late keeps its place,
// a report goes ahead of what it caused, the newest rows are kept, and the panel's filter
// and payloads.
#include "traffic/recordingreader.h"
#include "traffic/trafficfilter.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficmodel.h"
#include "traffic/trafficpanel.h"
#include "traffic/trafficrecorder.h"
#include "trafficlines.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The tests rest on how TrafficLog orders its rows. record appends; recordReport inserts ahead of
// what came since the last mark, then settles as mark does; hold reserves a row that fill
// completes later. The settled signal gives the row up to which everything is final. Rows are
// numbered from the first crossing recorded, and dropping old ones does not renumber the rest.
class tst_Traffic : public QObject
{
    Q_OBJECT

private slots:
    void trafficHidesTheToken_data();
    void trafficHidesTheToken();
    void heldRowKeepsItsPlace_data();
    void heldRowKeepsItsPlace();
    void heldRowStopsTheDrop();
    void textBoundsTheRowsKept_data();
    void textBoundsTheRowsKept();
    void trafficOrder();
    void trafficKeepsTheNewest_data();
    void trafficKeepsTheNewest();
    void trafficFilter_data();
    void trafficFilter();
    void prettyPayload_data();
    void prettyPayload();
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
    // encodeURIComponent leaves the ! as it is, where the address has %21.
    QTest::newRow("as encodeURIComponent writes it") << "tk%20%22a%5Cb%22!%20%C3%BC%E2%82%AC";
    QTest::newRow("form-encoded") << "tk+%22a%5Cb%22%21+%C3%BC%E2%82%AC";
    // escape() works on UTF-16 units and not on UTF-8 bytes: ü becomes %FC instead of %C3%BC, and
    // € becomes %u20AC. A search for the usual percent-encoded form would miss it.
    QTest::newRow("as escape() writes it") << "tk%20%22a%5Cb%22%21%20%FC%u20AC";
}

// The panel, the printed traffic and a recording show *** wherever a form of the token was.
void tst_Traffic::trafficHidesTheToken()
{
    QFETCH(QString, text);
    // Each character is one that some encoding treats differently: the space (%20 or +), the
    // quotes and backslash (escaped in JSON), the ! (kept or %21), and ü and € (UTF-8 bytes or
    // UTF-16 units).
    const QString token = QStringLiteral("tk \"a\\b\"! \u00fc\u20ac");

    TrafficLog log;
    // Set ahead of the first record, because the entries read back from the log below must already
    // be hidden.
    log.setSecret(token);
    log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingChanged"),
               QStringLiteral("before ") + text + QStringLiteral(" after"));
    // The token goes into both the name and the text, as a page can put it in either. With no mark
    // since the call, the report is placed ahead of it, so the report is entry 0 and the call
    // entry 1.
    log.recordReport(QStringLiteral("student 1"), QStringLiteral("business ") + text, text);
    const TrafficLog::Entry &call = log.entries().at(1);
    const TrafficLog::Entry &report = log.entries().at(0);
    QCOMPARE(call.text, QStringLiteral("before *** after"));
    QCOMPARE(report.name, QStringLiteral("business ***"));
    // Every form in the data begins with tk, so this one search covers them all, in the name and
    // in the text of the printed line.
    QVERIFY2(!TrafficLog::format(report).contains(QLatin1String("tk")), qPrintable(TrafficLog::format(report)));

    // A recording hides the token of entries given to it unhidden, too.
    const TrafficLog::Entry unhidden{0, TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"),
                                     QStringLiteral("onSomethingChanged"), text + QStringLiteral("!")};
    // The ! added after the token stays, which shows that the token alone is replaced and not the
    // whole payload.
    QCOMPARE(TrafficRecorder::line(unhidden, token).value(QStringLiteral("payload")).toString(),
             QStringLiteral("***!"));
}

void tst_Traffic::heldRowKeepsItsPlace_data()
{
    // Steps: "hold NAME", "fill NAME", "record NAME", "report NAME" (a page report), "mark".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("names"); // the rows, in order, once all is done
    QTest::addColumn<QList<int>>("settled"); // what each settled signal said

    // The first mark settles row a. The held row then takes row 1, b and c take 2 and 3, and the
    // fill signals nothing, as no mark was made while it was held. The last mark settles all 4.
    QTest::newRow("rows recorded meanwhile go after it")
        << QStringList{"record a", "mark", "hold sent", "record b", "record c", "fill sent", "mark"}
        << QStringList{"a", "sent", "b", "c"} << QList<int>{1, 4};
    // The report goes to row 1, where the last mark stood, and pushes the held row to 2. It
    // settles as a mark does, but only up to the held row, hence the 2 in the middle.
    QTest::newRow("a page report goes ahead of it")
        << QStringList{"record a", "mark", "hold sent", "record b", "report r", "fill sent", "mark"}
        << QStringList{"a", "r", "sent", "b"} << QList<int>{1, 2, 4};
    // The mark finds the held row at 0 and can settle nothing. It is remembered, so the fill
    // settles the 2 rows that were there at the mark, and c waits for the next one.
    QTest::newRow("a mark meanwhile settles up to it, the fill the rest")
        << QStringList{"hold sent", "record b", "mark", "record c", "fill sent", "mark"}
        << QStringList{"sent", "b", "c"} << QList<int>{0, 2, 3};
    // The mark after b sets where the report goes: row 2, ahead of c alone. Both the mark and the
    // report signal 0 because of the held row, and the fill then settles all 4 without another
    // mark.
    QTest::newRow("a report after a mark meanwhile goes after it")
        << QStringList{"hold sent", "record b", "mark", "record c", "report r", "fill sent"}
        << QStringList{"sent", "b", "r", "c"} << QList<int>{0, 0, 4};
    // Filling two first must not disturb one, which is still held ahead of it. Neither fill
    // signals anything, as no mark came before them.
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
    // Log and test live in one thread, so the connections are direct and the lists are up to date
    // as soon as a call to the log returns.
    connect(&log, &TrafficLog::settled, this, [&said](int upTo) { said.append(upTo); });
    QStringList written;
    // Stands in for a recording: it writes each settled row once, going on from the number already
    // written, so a repeated signal adds nothing. A row that moved after it settled would leave
    // written out of step with names.
    connect(&log, &TrafficLog::settled, this, [&](int upTo) {
        for (int row = written.size(); row < upTo; ++row)
            written.append(log.at(row).name);
    });
    QHash<QString, int> held;
    for (const QString &step : steps) {
        // "hold sent" splits into the verb hold and the name sent. "mark" has no name and falls to
        // the last branch, as would a mistyped verb.
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString name = step.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("hold")) {
            // The number hold returns must go on naming its row when a report is put ahead of it.
            // In the second data row, sent moves from row 1 to row 2 before it is filled.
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
    // Compares only as far as the last signal went, since rows past it would not have been
    // written.
    QCOMPARE(written, names.mid(0, settled.constLast()));
    for (const TrafficLog::Entry &entry : log.entries()) {
        // Shows that each fill reached its own row, also when two are held and filled the other
        // way round.
        if (held.contains(entry.name))
            QCOMPARE(entry.text, QStringLiteral("text of ") + entry.name);
    }
}

// Over the limit, rows go only once settled: those ahead of a held row may, none from it
// on, so that its place is still there when it is filled. Whoever writes settled rows out
// still sees every one, in order.
void tst_Traffic::textBoundsTheRowsKept_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<QStringList>("kept");
    // A limit of 100 characters of text, a row's name counted too ("r1" is 2).
    QTest::newRow("all within the bound") << QList<int>{20, 20, 20} << QStringList{"r1", "r2", "r3"};
    // Each row counts 42 with its name, so the third brings the sum to 126. r1 goes and 84 remain.
    QTest::newRow("the oldest go as large ones come") << QList<int>{40, 40, 40} << QStringList{"r2", "r3"};
    // r1 counts 12 and goes. r2 counts 502, over the limit by itself, but the newest row is kept
    // all the same.
    QTest::newRow("the newest stays whatever its size") << QList<int>{10, 500} << QStringList{"r2"};
    // r1 counts 502 and stays while it is the newest. When r2 comes it goes, leaving 12, and r3
    // makes 24.
    QTest::newRow("a large one goes once newer ones fill the bound")
        << QList<int>{500, 10, 10} << QStringList{"r2", "r3"};
}

// However large each crossing, what the log keeps in memory holds at most so many
// characters together: a seat's huge answers cannot grow the panel without bound.
void tst_Traffic::textBoundsTheRowsKept()
{
    QFETCH(QList<int>, sizes);
    QFETCH(QStringList, kept);

    TrafficLog log;
    log.setCharLimit(100);
    for (int i = 0; i < sizes.size(); ++i) {
        log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("teacher"), QStringLiteral("r%1").arg(i + 1),
                   QString(sizes.at(i), QLatin1Char('x')));
        // Only settled rows may be dropped, so without this mark the limit would have no effect
        // here.
        log.mark();
    }
    QStringList names;
    for (const TrafficLog::Entry &entry : log.entries())
        names.append(entry.name);
    QCOMPARE(names, kept);
    // endRow counts the dropped rows too: after three crossings of 40 it is 3, although two rows
    // are kept.
    QCOMPARE(log.endRow(), sizes.size());
}

void tst_Traffic::heldRowStopsTheDrop()
{
    TrafficLog log;
    log.setLimit(2);
    QStringList written;
    connect(&log, &TrafficLog::settled, this, [&](int upTo) {
        // Starts no lower than firstRow, because a row that has been dropped can no longer be
        // asked for. If one were dropped unwritten, its name would be missing from written and the
        // comparisons below would fail.
        for (int row = qMax(int(written.size()), log.firstRow()); row < upTo; ++row)
            written.append(log.at(row).name);
    });
    // Marks after each crossing, so each one asks to be settled; from b on, the held row puts that
    // off.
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
    // Only a was settled and ahead of the held row, so only a could go. The held row, number 1, is
    // now the first, and the log stays over its limit of 2 until the fill.
    QCOMPARE(log.firstRow(), 1);
    QCOMPARE(names(), QStringList({"b", "c", "d"}));
    QCOMPARE(written, QStringList({"a"}));

    // The marks made after b, c and d take effect now: all 5 rows settle, and then rows 1 and 2
    // are dropped to get back to the limit, which makes row 3 the first.
    log.fill(held, QStringLiteral("{}"));
    QCOMPARE(log.firstRow(), 3);
    QCOMPARE(log.endRow(), 5);
    QCOMPARE(names(), QStringList({"c", "d"}));
    // sent and b are no longer in the log but were written, so the settled signal has to come
    // before the drop.
    QCOMPARE(written, QStringList({"a", "sent", "b", "c", "d"}));
}

void tst_Traffic::trafficOrder()
{
    TrafficLog log;
    QList<int> rows;
    QList<int> settled;
    connect(&log, &TrafficLog::inserted, this, [&rows](int row) { rows.append(row); });
    connect(&log, &TrafficLog::settled, this, [&settled](int upTo) { settled.append(upTo); });

    log.record(TrafficLog::Crossing::HostToPlugin, QStringLiteral("teacher"), QStringLiteral("start"));
    log.mark();
    // A report's consequences are recorded before it; it goes ahead of them.
    log.record(TrafficLog::Crossing::PluginToHost, QStringLiteral("teacher"), QStringLiteral("started"));
    log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("teacher"), QStringLiteral("onSomethingAdded"));
    // The last mark stood at row 1, so the report goes there and pushes its two consequences to
    // rows 2 and 3. It then settles 4 rows, which is where the next report's consequences begin.
    log.recordReport(QStringLiteral("teacher"), QStringLiteral("ready"), QStringLiteral("{}"));
    // A second report right after has its own consequences only.
    log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingAdded"));
    log.recordReport(QStringLiteral("student 1"), QStringLiteral("ready"), QStringLiteral("{}"));
    // A report with no consequence lands at the end.
    log.recordReport(QStringLiteral("student 2"), QStringLiteral("business x"), QStringLiteral("{}"));

    QCOMPARE(trafficLines(log), QStringList({
                        QStringLiteral("host → plugin teacher start"),
                        QStringLiteral("page → plugin teacher ready"),
                        QStringLiteral("plugin → host teacher started"),
                        QStringLiteral("plugin → page teacher onSomethingAdded"),
                        QStringLiteral("page → plugin student 1 ready"),
                        QStringLiteral("plugin → page student 1 onSomethingAdded"),
                        QStringLiteral("page → plugin student 2 business x"),
                    }));
    // Each number is the row at the moment of insertion. The second 1 is the teacher's report
    // going ahead of rows already there, and the second 4 is student 1's report doing the same.
    QCOMPARE(rows, QList<int>({0, 1, 2, 1, 4, 4, 6}));
    QCOMPARE(settled, QList<int>({1, 4, 6, 7}));
    // Marking again with nothing new settles nothing.
    log.mark();
    // Still the four signals from above: one from the first mark and one from each of the three
    // reports.
    QCOMPARE(settled.size(), 4);
    // The time is held in milliseconds and printed in seconds with three decimals, so 61005 gives
    // 61.005.
    QCOMPARE(TrafficLog::format(TrafficLog::Entry{61005, TrafficLog::Crossing::PageToPlugin,
                                                  QStringLiteral("teacher"), QStringLiteral("ready"),
                                                  QStringLiteral(R"({"lessonCode":"A"})")}),
             QStringLiteral(R"(61.005 page → plugin [teacher] ready {"lessonCode":"A"})"));
}

// clearedAt is the number of the crossing after which the table is cleared; 0 stands for no
// clearing, as crossings count from 1.
void tst_Traffic::trafficKeepsTheNewest_data()
{
    QTest::addColumn<bool>("settleEach");
    QTest::addColumn<int>("clearedAt");
    QTest::newRow("each crossing settled as it comes") << true << 0;
    QTest::newRow("a flood settled at its end") << false << 0;
    QTest::newRow("a table cleared partway") << true << 60;
}

// A flood of crossings keeps the newest in memory, table included; the recording still
// gets every one.
void tst_Traffic::trafficKeepsTheNewest()
{
    QFETCH(bool, settleEach);
    QFETCH(int, clearedAt);
    constexpr int Kept = 50;
    constexpr int Flood = 80;

    TrafficLog log;
    log.setLimit(Kept);
    TrafficModel model(&log);
    // Checks the model's signals and indexes at each change, so rows dropped from the top or
    // cleared have to be announced properly. A breach fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTemporaryDir dir;
    // Declared after dir, and so destroyed before it: the recorder is gone by the time the folder
    // and its file are removed.
    TrafficRecorder recorder(&log, QStringLiteral("secret-token"));
    QString problem;
    QVERIFY2(recorder.open(dir.filePath(QStringLiteral("all.jsonl")), &problem), qPrintable(problem));

    for (int i = 1; i <= Flood; ++i) {
        log.record(TrafficLog::Crossing::Client, QStringLiteral("teacher"), QStringLiteral("answer %1").arg(i));
        if (settleEach)
            log.mark();
        if (i == clearedAt)
            model.clear();
    }
    // Nothing goes before it has settled: the recording and the printout see it first.
    QCOMPARE(log.entries().size(), settleEach ? Kept : Flood);
    // In the flood case this settles all 80 rows at once and 30 of them go. In the other two
    // everything has settled already and nothing changes.
    log.mark();
    QCOMPARE(log.entries().size(), Kept);
    QCOMPARE(log.firstRow(), Flood - Kept);
    QCOMPARE(log.endRow(), Flood);
    // Rows count from 0 and answers from 1, so the first row kept, number 30, is answer 31.
    QCOMPARE(log.at(Flood - Kept).name, QStringLiteral("answer 31"));
    QCOMPARE(trafficLines(log).constLast(), QStringLiteral("client teacher answer 80"));

    // Cleared after 60, the table shows the 20 rows that came later, answers 61 to 80. The log
    // itself still keeps 50, as clearing the table does not touch it.
    const int shown = clearedAt > 0 ? Flood - clearedAt : Kept;
    QCOMPARE(model.rowCount(), shown);
    QCOMPARE(model.entry(0).name, QStringLiteral("answer %1").arg(Flood - shown + 1));
    QCOMPARE(model.entry(shown - 1).name, QStringLiteral("answer 80"));

    // The file is read through a second handle while the recorder still has it open, so what it
    // has buffered must be written out first.
    recorder.flush();
    QFile file(dir.filePath(QStringLiteral("all.jsonl")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Each of the 80 lines ends in a line break, so the split leaves one empty piece at the end.
    QCOMPARE(lines.size(), Flood + 1);
    TrafficLog::Entry first;
    // answer 1 was dropped from the log's memory, so the file is the only place left to find it.
    QVERIFY(RecordingReader::readLine(lines.constFirst(), &first));
    QCOMPARE(first.name, QStringLiteral("answer 1"));
}

namespace {

// A short lesson's traffic, one entry of each kind the filter tells apart.
void fillTraffic(TrafficLog &log)
{
    using C = TrafficLog::Crossing;
    log.record(C::HostToPlugin, QStringLiteral("teacher"), QStringLiteral("start"));
    log.record(C::PluginToPage, QStringLiteral("teacher"), QStringLiteral("onSomethingAdded"), QStringLiteral(R"({"a":1})"));
    log.record(C::HostToPlugin, QStringLiteral("student 1"), QStringLiteral("recvData"), QStringLiteral(R"({"type":"add"})"));
    log.record(C::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingAdded"), QStringLiteral(R"({"Lesson":"X"})"));
    log.record(C::Client, QStringLiteral("student 2"), QStringLiteral("held"), QStringLiteral("change #2 for 300 ms"));
}

} // namespace

void tst_Traffic::trafficFilter_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("crossing");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clearFirst");
    QTest::addColumn<QStringList>("shown");

    const QStringList all{"host → plugin teacher start", "plugin → page teacher onSomethingAdded",
                          "host → plugin student 1 recvData", "plugin → page student 1 onSomethingAdded",
                          "client student 2 held"};
    // An empty string, or -1 for the crossing, leaves that condition out.
    QTest::newRow("nothing chosen shows every row") << "" << -1 << "" << "" << false << all;
    QTest::newRow("by window") << "student 1" << -1 << "" << "" << false << QStringList(all.mid(2, 2));
    QTest::newRow("by crossing") << "" << int(TrafficLog::Crossing::PluginToPage) << "" << "" << false
                                 << QStringList{all.at(1), all.at(3)};
    QTest::newRow("by call and window") << "teacher" << -1 << "onSomethingAdded" << "" << false
                                        << QStringList{all.at(1)};
    // The quote after lesson occurs in no column of the table, only in the payload {"Lesson":"X"},
    // so a match shows that the payload is searched and that case is ignored.
    QTest::newRow("free text in any case, payload included") << "" << -1 << "" << "lesson\"" << false
                                                             << QStringList{all.at(3)};
    QTest::newRow("free text in the window column") << "" << -1 << "" << "STUDENT 2" << false
                                                    << QStringList{all.at(4)};
    // recvData is there, but in student 1's window. A row has to meet all the conditions, not just
    // one.
    QTest::newRow("nothing matches") << "teacher" << -1 << "recvData" << "" << false << QStringList();
    QTest::newRow("cleared rows stay hidden") << "" << -1 << "" << "" << true
                                              << QStringList{"client student 3 reload"};
}

void tst_Traffic::trafficFilter()
{
    QFETCH(QString, window);
    QFETCH(int, crossing);
    QFETCH(QString, call);
    QFETCH(QString, text);
    QFETCH(bool, clearFirst);
    QFETCH(QStringList, shown);

    TrafficLog log;
    TrafficModel model(&log);
    TrafficFilter filter;
    // The filter is joined to the model before any traffic comes, so it has to pick up rows as
    // they are added.
    filter.setSourceModel(&model);
    fillTraffic(log);
    if (clearFirst) {
        // Clears the rows so far, so that only the reload recorded next can show, even with no
        // condition set.
        model.clear();
        log.record(TrafficLog::Crossing::Client, QStringLiteral("student 3"), QStringLiteral("reload"));
    }
    // The conditions are set once the rows are in, so each setter has to make the filter go
    // through existing rows again.
    filter.setWindow(window);
    filter.setCrossing(crossing);
    filter.setCall(call);
    filter.setText(text);

    QStringList rows;
    for (int row = 0; row < filter.rowCount(); ++row) {
        QStringList cells;
        // The same order as the expected lines: crossing, window, call. The payload is no part of
        // them, even where it is what matched.
        for (int column : {TrafficModel::Crossing, TrafficModel::Window, TrafficModel::Call})
            cells.append(filter.index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char(' ')));
    }
    QCOMPARE(rows, shown);
}

void tst_Traffic::prettyPayload_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pretty");

    // Indented by four spaces for each level, with no line break at the end.
    QTest::newRow("object") << R"({"a":{"b":[1,2]}})"
                            << "{\n    \"a\": {\n        \"b\": [\n            1,\n            2\n        ]\n    }\n}";
    QTest::newRow("array") << R"(["x"])" << "[\n    \"x\"\n]";
    QTest::newRow("object with a text after it, as a business report has")
        << R"({"a":1} note)" << R"({"a":1} note)";
    QTest::newRow("plain text") << "{} (not a token request)" << "{} (not a token request)";
    // The words ahead of the payload keep a line of their own, and the JSON that fills the rest of
    // the text is indented below them.
    QTest::newRow("held delivery, its call and hold ahead of the payload")
        << R"(recvData 297 ms {"type":"change"})" << "recvData 297 ms\n{\n    \"type\": \"change\"\n}";
    // {reloads} is not valid JSON and has text after it, so a brace alone must not break the line.
    QTest::newRow("words and then a text that only looks like JSON")
        << "chaos: the page {reloads} itself" << "chaos: the page {reloads} itself";
    QTest::newRow("empty") << "" << "";
}

void tst_Traffic::prettyPayload()
{
    QFETCH(QString, text);
    QFETCH(QString, pretty);
    QCOMPARE(TrafficPanel::pretty(text), pretty);
}

// Makes no application object and runs no event loop. The log's signals are direct calls and
// pretty is static, so these tests need neither.
QTEST_APPLESS_MAIN(tst_Traffic)
#include "tst_traffic.moc"
