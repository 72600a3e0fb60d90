// Lesson scripts as the dev host reads them (every action with its time limit, the names
// of windows, pictures beside the script, the lessons that ship with it), checked whole
// before they run, each mistake refused with what was probably meant or where the text
// breaks; their runs are reported as JUnit XML that a CI system's own reader takes.
#include "lesson/lessonreport.h"
#include "lesson/lessonscript.h"
#include "traffic/trafficlog.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The Debian interpreter, which has the packages apt installs.
constexpr char Python[] = "/usr/bin/python3";

// The steps of a script that parses, each "name: action" with its flags.
QStringList stepsOf(const LessonScript &script)
{
    // Each step becomes "name = action", so an unnamed second join step reads "step 2: join =
    // join", and " (allows problems)" is appended when the flag is set.
    QStringList steps;
    for (const LessonStep &step : script.steps) {
        QString text = step.name + QStringLiteral(" = ") + step.action;
        if (step.allowProblems)
            text += QStringLiteral(" (allows problems)");
        steps.append(text);
    }
    return steps;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name with "_data" first
// to fill its table. A row added to such a table needs no other change, but a new test must be
// declared among the slots to run at all.
class tst_LessonScript : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void scriptWindowNames_data();
    void scriptWindowNames();
    void scriptPicturesBesideTheScript();
    void shippedLessons_data();
    void shippedLessons();
    void mistakesAreRefusedWithWhatWasMeant_data();
    void mistakesAreRefusedWithWhatWasMeant();
    void goodScriptsParse_data();
    void goodScriptsParse();
    void scriptKeepsNothingOfAnEarlierOne();
    void reportReadsAsJUnit_data();
    void reportReadsAsJUnit();
    void reportOutputHoldsTheTraffic();

private:
    // Declared outside the slots section, so that Qt Test doesn't take it for a test. It returns
    // what the reader script printed, or an object with the single key "error" when writing or
    // reading failed.
    QJsonObject readReport(const LessonReport &report);

    // Shared by all the report tests and removed with its contents when the test object goes, so
    // the files in it need names that differ.
    QTemporaryDir m_dir;
};

void tst_LessonScript::mistakesAreRefusedWithWhatWasMeant_data()
{
    // The names and types of the columns must match the QFETCH lines of the test, which looks them
    // up by name at run time.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // Three kinds of wrong key are told apart here: one close to a real key gets a suggestion, one
    // that belongs to another action is named as such, and one that resembles nothing is only
    // called unknown.
    QTest::newRow("misspelt key") << QByteArray(R"({"steps":[{"do":"wait","ms":10,"timout":1000}]})")
                                  << "step 1: unknown key \"timout\" (did you mean \"timeout\"?)";
    QTest::newRow("key in the wrong case") << QByteArray(R"({"steps":[{"do":"start","allowerrors":true}]})")
                                           << "step 1: unknown key \"allowerrors\" (did you mean \"allowErrors\"?)";
    QTest::newRow("key of another action") << QByteArray(R"({"steps":[{"do":"start","selector":"#go"}]})")
                                           << "step 1: \"selector\" is no key of a start step";
    QTest::newRow("key that means nothing") << QByteArray(R"({"steps":[{"do":"join","colour":"red"}]})")
                                            << "step 1: unknown key \"colour\"";
    QTest::newRow("action in the wrong case") << QByteArray(R"({"steps":[{"do":"waitfor","window":1,"js":"true"}]})")
                                              << "step 1: unknown action \"waitfor\" (did you mean \"waitFor\"?)";
    // The first step is good, so the "step 2" in the message shows that steps are counted from 1
    // and that the faulty one is named.
    QTest::newRow("misspelt action") << QByteArray(R"({"steps":[{"do":"join"},{"do":"expectTrafic","call":"ready"}]})")
                                     << "step 2: unknown action \"expectTrafic\" (did you mean \"expectTraffic\"?)";
    QTest::newRow("action that means nothing") << QByteArray(R"({"steps":[{"do":"dance"}]})")
                                               << "step 1: unknown action \"dance\"";
    QTest::newRow("no action") << QByteArray(R"({"steps":[{"window":"teacher"}]})")
                               << "step 1: \"do\" must name the step's action";
    // The traffic's own spelling is "dataSended", so here the regular English form is the mistake
    // and the odd one the suggestion.
    QTest::newRow("misspelt traffic name") << QByteArray(R"({"steps":[{"do":"expectTraffic","call":"dataSent"}]})")
                                           << "step 1: \"call\": the traffic has no call \"dataSent\" (did you mean \"dataSended\"?)";
    // With the crossing "problem" the call is the name of a problem row, and these names are
    // checked and suggested like those of calls.
    QTest::newRow("problem row's name misspelt")
        << QByteArray(R"({"steps":[{"do":"expectTraffic","crossing":"problem","call":"not respondng"}]})")
        << "step 1: \"call\": the traffic has no call \"not respondng\" (did you mean \"not responding\"?)";
    QTest::newRow("inspected traffic name misspelt") << QByteArray(R"({"steps":[{"do":"inspect","call":"recvDat"}]})")
                                                     << "step 1: \"call\": the traffic has no call \"recvDat\" (did you mean \"recvData\"?)";
    // A mistake in the outer object carries no "step N:" prefix, since it belongs to no step.
    QTest::newRow("misspelt key of the script") << QByteArray(R"({"step":[]})")
                                                << "unknown key \"step\" (did you mean \"steps\"?)";
    // Values aren't converted: "yes" here, and the 1 given for allowProblems below, are refused
    // although they could be read as true.
    QTest::newRow("strict that is no boolean") << QByteArray(R"({"strict":"yes","steps":[]})")
                                               << "\"strict\" must be true or false";
    QTest::newRow("name that is no text") << QByteArray(R"({"steps":[{"do":"start","name":7}]})")
                                          << "step 1: \"name\" must be a non-empty string";
    QTest::newRow("allowProblems that is no boolean") << QByteArray(R"({"steps":[{"do":"start","allowProblems":1}]})")
                                                      << "step 1: \"allowProblems\" must be true or false";
    QTest::newRow("array left open") << QByteArray("{\"steps\": [\n  {\"do\": \"start\"},\n  {\"do\": \"join\"}\n")
                                     << "line 4, column 1: unterminated array";
    QTest::newRow("comma missing between steps")
        << QByteArray("{\"steps\": [\n  {\"do\": \"start\"}\n  {\"do\": \"join\"}\n]}")
        << "line 3, column 3: missing value separator";
    // The two letters ä take two bytes each in UTF-8. The value "a" that comes where a colon is
    // due starts at the 52nd character but the 54th byte, so a count of bytes would report column
    // 54.
    QTest::newRow("column counted in characters, not bytes")
        << QByteArray("{\"steps\": [{\"do\": \"fill\", \"text\": \"\xc3\xa4\xc3\xa4\", \"selector\" \"a\"}]}")
        << "line 1, column 52: missing name separator";
    // Well-formed JSON is not enough: the outermost value must be an object, and the message says
    // what was found instead.
    QTest::newRow("not an object") << QByteArray("[]") << "not a JSON object, but an array";
}

void tst_LessonScript::mistakesAreRefusedWithWhatWasMeant()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    LessonScript script;
    QString refused;
    QVERIFY(!script.parse(json, &refused));
    QCOMPARE(refused, error);
    // A refused script leaves no steps behind, so a caller can't run the part before the mistake.
    // The "expectTrafic" row has a good first step that must be gone too.
    QVERIFY(script.steps.isEmpty());
}

void tst_LessonScript::goodScriptsParse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QStringList>("steps");

    // A step without a name is given one from its number and action, "step 2: join", which is also
    // the name that the report tests expect for its case.
    QTest::newRow("names of their own and numbered ones")
        << QByteArray(R"({"steps":[{"do":"start","name":"the teacher opens"},{"do":"join"}]})") << false
        << QStringList{"the teacher opens = start", "step 2: join = join"};
    QTest::newRow("strict, with a step that allows problems")
        << QByteArray(R"({"strict":true,"steps":[{"do":"expectTraffic","crossing":"problem","call":"call failed","allowProblems":true}]})")
        << true << QStringList{"step 1: expectTraffic = expectTraffic (allows problems)"};
    // Whatever follows "business " is accepted, even a name that looks misspelt, where other
    // unknown calls are refused with a suggestion.
    QTest::newRow("a business event of any name")
        << QByteArray(R"({"strict":false,"steps":[{"do":"expectTraffic","call":"business onSomethingChangd"}]})") << false
        << QStringList{"step 1: expectTraffic = expectTraffic"};
}

void tst_LessonScript::goodScriptsParse()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, strict);
    QFETCH(QStringList, steps);

    LessonScript script;
    QString error;
    QVERIFY2(script.parse(json, &error), qPrintable(error));
    QCOMPARE(script.strict, strict);
    QCOMPARE(stepsOf(script), steps);
}

void tst_LessonScript::scriptKeepsNothingOfAnEarlierOne()
{
    LessonScript script;
    QString error;
    // The first parse sets strict and one step, and the second is refused at its misspelt action.
    // Both values must then be back at their defaults, so a LessonScript can be used again without
    // being cleared by the caller.
    QVERIFY(script.parse(R"({"strict":true,"steps":[{"do":"start"}]})", &error));
    QVERIFY(!script.parse(R"({"steps":[{"do":"strat"}]})", &error));
    QVERIFY(!script.strict);
    QVERIFY(script.steps.isEmpty());
}

QJsonObject tst_LessonScript::readReport(const LessonReport &report)
{
    // Counts over all calls, so each report gets a file of its own (report-1.xml, report-2.xml and
    // so on) and no test can read the output of an earlier one.
    static int reports = 0;
    const QString path = m_dir.filePath(QStringLiteral("report-%1.xml").arg(++reports));
    QString error;
    if (!report.write(path, &error))
        return QJsonObject{{QStringLiteral("error"), error}};
    QProcess reader;
    reader.start(QString::fromLatin1(Python), {QStringLiteral(TAMSEL_JUNIT_READER), path});
    // False when the interpreter can't be started or hasn't finished after 30 seconds. The error
    // text may then be empty, which is why a caller has to ask whether the key "error" is there
    // and not whether its text is empty.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(reader.readAllStandardError())}};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

void tst_LessonScript::reportReadsAsJUnit_data()
{
    // How many steps are announced before the run is finished: 3 is the whole script, 2 stops in
    // the join step, and 0 fails before the first one.
    QTest::addColumn<int>("reached");     // the steps that started
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("cases"); // "name: kind message" each

    QTest::newRow("a lesson that ran to its end")
        << 3 << true << QStringList{"open: passed", "step 2: join: passed", "answer: passed"};
    // The last step that started carries the failure, with the whole message of the run. Those
    // before it passed, and those after it are skipped with a reason.
    QTest::newRow("the steps after a failure are skipped")
        << 2 << false
        << QStringList{"open: passed", "step 2: join: failure step 2 (join): <\"boom\"> & more",
                       "answer: skipped not run: a step before it failed"};
    // No step can carry the failure when none has started, so a case named "lesson" is added for
    // it. The totals are then 4 tests, 1 failure and 3 skipped, though the script has only three
    // steps.
    QTest::newRow("a failure before any step")
        << 0 << false
        << QStringList{"open: skipped not run: a step before it failed", "step 2: join: skipped not run: a step before it failed",
                       "answer: skipped not run: a step before it failed", "lesson: failure step 2 (join): <\"boom\"> & more"};
}

void tst_LessonScript::reportReadsAsJUnit()
{
    QFETCH(int, reached);
    QFETCH(bool, ok);
    QFETCH(QStringList, cases);

    LessonScript script;
    QString error;
    // The steps are never run. They only give the report its names: "open", the numbered "step 2:
    // join", and "answer".
    QVERIFY(script.parse(R"({"steps":[{"do":"start","name":"open"},{"do":"join"},{"do":"wait","ms":1,"name":"answer"}]})",
                         &error));
    // The report is given the log's address, so the log is declared first and outlives it.
    TrafficLog traffic;
    LessonReport report(QStringLiteral("poll.json"), script.steps, &traffic);
    // Steps are numbered from 1 for the report but stored from 0, hence the step - 1.
    for (int step = 1; step <= reached; ++step)
        report.stepStarted(step, script.steps.at(step - 1).action);
    // The angle brackets, quotes and ampersand have a meaning in XML, so the message comes back
    // unchanged only if the report escapes them.
    report.finished(ok, ok ? QStringLiteral("the lesson script ran to its end")
                           : QStringLiteral("step 2 (join): <\"boom\"> & more"));

    const QJsonObject read = readReport(report);
    // Without this check a failed write or a reader that stopped would only show as a wrong number
    // of suites further down, with its message lost.
    QVERIFY2(!read.contains(QStringLiteral("error")), qPrintable(read.value(QStringLiteral("error")).toString()));
    const QJsonArray suites = read.value(QStringLiteral("suites")).toArray();
    QCOMPARE(suites.size(), 1);
    const QJsonObject suite = suites.first().toObject();
    QCOMPARE(suite.value(QStringLiteral("name")).toString(), QStringLiteral("poll.json"));
    QStringList found;
    // Counted from the cases as they were read, to be compared with the totals that the file
    // states about itself.
    int failures = 0;
    int skipped = 0;
    for (const QJsonValue &value : suite.value(QStringLiteral("cases")).toArray()) {
        const QJsonObject testCase = value.toObject();
        QString text = testCase.value(QStringLiteral("name")).toString() + QStringLiteral(": ");
        const QJsonArray results = testCase.value(QStringLiteral("results")).toArray();
        // JUnit XML has no element for success: a test case with nothing in it has passed, and the
        // word is put in here for the comparison.
        if (results.isEmpty())
            text += QStringLiteral("passed");
        for (const QJsonValue &result : results) {
            const QString kind = result.toObject().value(QStringLiteral("kind")).toString();
            failures += kind == QLatin1String("failure") ? 1 : 0;
            skipped += kind == QLatin1String("skipped") ? 1 : 0;
            text += kind + QLatin1Char(' ') + result.toObject().value(QStringLiteral("message")).toString();
        }
        found.append(text);
    }
    QCOMPARE(found, cases);
    // The totals on the root and on the suite are those of the cases.
    for (const QJsonObject &totals : {read.value(QStringLiteral("root")).toObject(), suite}) {
        QCOMPARE(totals.value(QStringLiteral("tests")).toInt(), cases.size());
        QCOMPARE(totals.value(QStringLiteral("failures")).toInt(), failures);
        QCOMPARE(totals.value(QStringLiteral("skipped")).toInt(), skipped);
        QCOMPARE(totals.value(QStringLiteral("errors")).toInt(), 0);
        // Qt calls every JSON number a double, so this asks for a time that is a number, whatever
        // its value, which depends on how fast the test ran.
        QVERIFY(totals.value(QStringLiteral("time")).isDouble());
    }
}

// The output names every problem row and the traffic's last rows, the failing case's too;
// a row with a huge payload is cut.
void tst_LessonScript::reportOutputHoldsTheTraffic()
{
    LessonScript script;
    QString error;
    QVERIFY(script.parse(R"({"steps":[{"do":"start"},{"do":"join"}]})", &error));
    TrafficLog traffic;
    LessonReport report(QStringLiteral("lesson.json"), script.steps, &traffic);
    // Only the first step starts, so it is the one that fails, and its case is the first in the
    // suite.
    report.stepStarted(1, QStringLiteral("start"));
    // Recorded first, with 41 rows after it, so it is far from the last rows and can only be in
    // the output because problem rows are named wherever they stand.
    traffic.record(TrafficLog::Crossing::Problem, QStringLiteral("student 1"), QStringLiteral("call failed"),
                   QStringLiteral("onSomethingChanged found no function window.onSomethingChanged in the page"));
    // The rows are numbered 0 to 39, so that each can be looked for in the output by its number.
    for (int row = 0; row < 40; ++row)
        traffic.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingChanged"),
                       QStringLiteral("{\"items\":[%1]}").arg(row));
    // Longer than the output as a whole may be, so the limit on its size below can't be met unless
    // this row is cut.
    traffic.record(TrafficLog::Crossing::HostToPlugin, QStringLiteral("student 1"), QStringLiteral("recvData"),
                   QString(100000, QLatin1Char('x')));
    traffic.mark();
    report.finished(false, QStringLiteral("step 1 (start): gave up"));

    const QJsonObject read = readReport(report);
    const QJsonObject suite = read.value(QStringLiteral("suites")).toArray().first().toObject();
    const QString output = suite.value(QStringLiteral("output")).toString();
    QVERIFY2(output.contains(QLatin1String("problem [student 1] call failed onSomethingChanged found no function")),
             qPrintable(output));
    // The last rows, and not the ones before them.
    QVERIFY(output.contains(QLatin1String("onSomethingChanged {\"items\":[39]}")));
    // Rows 11 to 39 are 29, and the huge row after them makes 30: that is how many last rows the
    // output holds. Row 10 is the first to drop out, so both sides of the limit are checked.
    QVERIFY(output.contains(QLatin1String("onSomethingChanged {\"items\":[11]}")));
    QVERIFY(!output.contains(QLatin1String("onSomethingChanged {\"items\":[10]}")));
    // The huge row has to be the log's last entry here, so this relies on mark() adding no entry
    // of its own.
    const int whole = TrafficLog::format(traffic.entries().constLast()).size();
    // The cut is measured on the formatted row, with its crossing, window and call, and not on the
    // payload alone. RowLength characters stay and the rest is given as a number.
    QVERIFY(output.contains(QStringLiteral("… (%1 more characters)").arg(whole - LessonReport::RowLength)));
    QVERIFY(output.size() < 100000);
    const QJsonObject failed = suite.value(QStringLiteral("cases")).toArray().first().toObject();
    // The same text stands on the suite and on the failing case, so it is found whichever of the
    // two a CI system shows.
    QCOMPARE(failed.value(QStringLiteral("output")).toString(), output);
}

void tst_LessonScript::script_data()
{
    QTest::addColumn<QByteArray>("json");
    // Holds either the steps as "action/timeout", joined by spaces, or "error: " and the message,
    // so one column serves good and refused scripts.
    QTest::addColumn<QString>("result");

    // Only the first step sets a timeout, so it reads start/500, while the others show the default
    // of 15000 milliseconds.
    QTest::newRow("every action")
        << QByteArray(R"({"steps":[{"do":"start","timeout":500},{"do":"join"},{"do":"rejoin","student":1},)"
                      R"({"do":"publish","question":"Q","options":["a","b"]},{"do":"waitForStudents"},)"
                      R"({"do":"answer","student":2,"option":0},{"do":"wait","ms":10},{"do":"screenshot"},)"
                      R"({"do":"end"}]})")
        << QStringLiteral("start/500 join/15000 rejoin/15000 publish/15000 waitForStudents/15000 "
                          "answer/15000 wait/15000 screenshot/15000 end/15000");
    // An empty array is a valid script, unlike a missing "steps", which is refused further down.
    QTest::newRow("no steps") << QByteArray(R"({"steps":[]})") << QString();
    QTest::newRow("a picture to a file of its own, a payload opened")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":"shots/a.png"},{"do":"inspect","call":"recvData"},)"
                      R"({"do":"inspect","window":"student 1","call":"recvData","timeout":300}]})")
        << QStringLiteral("screenshot/15000 inspect/15000 inspect/300");
    // The "ms" of a settle step may be left out or be 0, and it is apart from the step's timeout:
    // the last one settles for 2000 but reads settle/9000.
    QTest::newRow("steps for a portal's CI")
        << QByteArray(R"({"steps":[{"do":"waitForReady","window":"teacher"},{"do":"settle"},{"do":"settle","ms":0},)"
                      R"({"do":"settle","ms":2000,"timeout":9000}]})")
        << QStringLiteral("waitForReady/15000 settle/15000 settle/15000 settle/9000");
    QTest::newRow("waitForReady without a window")
        << QByteArray(R"({"steps":[{"do":"waitForReady"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    // One more than the limit, as in the rows for a network delay and a long wait, so that a limit
    // moved by one would show.
    QTest::newRow("settle for longer than a minute")
        << QByteArray(R"({"steps":[{"do":"settle","ms":60001}]})")
        << QStringLiteral("error: step 1: \"ms\" must be a whole number up to 60000");
    // A text of nothing but spaces counts as empty, here and for the question of a publish step.
    QTest::newRow("screenshot to an empty file name")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":" "}]})")
        << QStringLiteral("error: step 1: \"file\" must be a non-empty path");
    QTest::newRow("inspect without a call")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"teacher"}]})")
        << QStringLiteral("error: step 1: \"call\" must be a non-empty string");
    QTest::newRow("inspect of a window that is no window")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"students","call":"recvData"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    // One message serves all the ways to get a chaos step wrong: neither key, both keys, "off"
    // given as false, and a seed out of range.
    const QString chaosProblem =
        QStringLiteral("error: step 1: a chaos step has a \"seed\" from 0 to 4294967295, or \"off\": true");
    // The seed 4294967295 is the largest 32-bit unsigned number and must be accepted. A delay of 0
    // counts as a setting, and a network step may leave out its window.
    QTest::newRow("network and chaos switched")
        << QByteArray(R"({"steps":[{"do":"network","window":"student 1","delay":200,"jitter":50,"reorderWindow":3},)"
                      R"({"do":"network","delay":0},{"do":"chaos","seed":7},{"do":"chaos","seed":4294967295},)"
                      R"({"do":"chaos","off":true}]})")
        << QStringLiteral("network/15000 network/15000 chaos/15000 chaos/15000 chaos/15000");
    QTest::newRow("network step that sets nothing")
        << QByteArray(R"({"steps":[{"do":"network","window":"teacher"}]})")
        << QStringLiteral("error: step 1: a network step sets \"delay\", \"jitter\" or \"reorderWindow\"");
    QTest::newRow("network delay beyond a minute")
        << QByteArray(R"({"steps":[{"do":"network","delay":60001}]})")
        << QStringLiteral("error: step 1: \"delay\" must be a whole number from 0 to 60000");
    QTest::newRow("reorder window given as text")
        << QByteArray(R"({"steps":[{"do":"network","reorderWindow":"3"}]})")
        << QStringLiteral("error: step 1: \"reorderWindow\" must be a whole number from 0 to 64");
    QTest::newRow("network for a window that is no window")
        << QByteArray(R"({"steps":[{"do":"network","window":"bob","delay":1}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("chaos without a seed")
        << QByteArray(R"({"steps":[{"do":"chaos"}]})")
        << chaosProblem;
    QTest::newRow("chaos with a seed and off")
        << QByteArray(R"({"steps":[{"do":"chaos","seed":7,"off":true}]})")
        << chaosProblem;
    QTest::newRow("chaos off given as false")
        << QByteArray(R"({"steps":[{"do":"chaos","off":false}]})")
        << chaosProblem;
    QTest::newRow("chaos with a negative seed")
        << QByteArray(R"({"steps":[{"do":"chaos","seed":-1}]})")
        << chaosProblem;
    QTest::newRow("not an object") << QByteArray("[]")
                                   << QStringLiteral("error: not a JSON object, but an array");
    QTest::newRow("broken JSON") << QByteArray("{")
                                 << QStringLiteral("error: line 1, column 2: unterminated object");
    QTest::newRow("steps missing") << QByteArray("{}") << QStringLiteral("error: \"steps\" must be an array");
    QTest::newRow("step that is no object") << QByteArray(R"({"steps":[{"do":"join"},"start"]})")
                                            << QStringLiteral("error: step 2: not an object");
    QTest::newRow("unknown action") << QByteArray(R"({"steps":[{"do":"Start"}]})")
                                    << QStringLiteral("error: step 1: unknown action \"Start\" (did you mean \"start\"?)");
    QTest::newRow("question left empty")
        << QByteArray(R"({"steps":[{"do":"publish","question":"  ","options":[]}]})")
        << QStringLiteral("error: step 1: \"question\" must be a non-empty string");
    QTest::newRow("option that is no string")
        << QByteArray(R"({"steps":[{"do":"publish","question":"Q","options":["a",2]}]})")
        << QStringLiteral("error: step 1: \"options\" must be an array of strings");
    // A JSON number may have a fraction, which must be refused and not rounded to a seat.
    QTest::newRow("seat number with a fraction")
        << QByteArray(R"({"steps":[{"do":"answer","student":1.5,"option":0}]})")
        << QStringLiteral("error: step 1: \"student\" must be a seat number from 1");
    // Seats count from 1 but options from 0, so 0 is refused here while "option":0 is accepted in
    // the first row.
    QTest::newRow("seat number zero") << QByteArray(R"({"steps":[{"do":"rejoin","student":0}]})")
                                      << QStringLiteral("error: step 1: \"student\" must be a seat number from 1");
    QTest::newRow("option given as text")
        << QByteArray(R"({"steps":[{"do":"answer","student":1,"option":"a"}]})")
        << QStringLiteral("error: step 1: \"option\" must be an option's index from 0");
    QTest::newRow("wait too long") << QByteArray(R"({"steps":[{"do":"wait","ms":60001}]})")
                                   << QStringLiteral("error: step 1: \"ms\" must be a whole number up to 60000");
    QTest::newRow("timeout of zero") << QByteArray(R"({"steps":[{"do":"end","timeout":0}]})")
                                     << QStringLiteral("error: step 1: \"timeout\" must be a whole number of milliseconds up to 120000");
}

void tst_LessonScript::script()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, result);

    LessonScript script;
    // A step is put in before parsing, so a parse that only appended, or that left the list alone
    // when it failed, would be caught in either branch below.
    LessonStep leftOver;
    leftOver.action = QStringLiteral("left over");
    script.steps.append(leftOver);
    QString error;
    QStringList steps;
    // The table decides which outcome is right: a script wrongly accepted or refused fails the
    // comparison, since only refused ones have the "error: " prefix.
    if (script.parse(json, &error)) {
        for (const LessonStep &step : qAsConst(script.steps))
            steps.append(QStringLiteral("%1/%2").arg(step.action).arg(step.timeoutMsecs));
        QCOMPARE(steps.join(QLatin1Char(' ')), result);
    } else {
        QCOMPARE(QStringLiteral("error: ") + error, result);
        QVERIFY(script.steps.isEmpty());
    }
}

void tst_LessonScript::scriptWindowNames_data()
{
    // Raw JSON and not the bare name, so that the text "1" and the number 12 can both be tried.
    // The quotes are part of the value.
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QString>("result");

    const QString refused = QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("the teacher") << QByteArray(R"("teacher")") << QStringLiteral("teacher");
    QTest::newRow("a student by name") << QByteArray(R"("student 1")") << QStringLiteral("student 1");
    QTest::newRow("the seat number, as on the command line") << QByteArray(R"("1")") << QStringLiteral("student 1");
    QTest::newRow("the seat number as a number") << QByteArray("12") << QStringLiteral("student 12");
    QTest::newRow("seat 0") << QByteArray(R"("0")") << refused;
    QTest::newRow("a fraction") << QByteArray("1.5") << refused;
    QTest::newRow("a name of no window") << QByteArray(R"("students")") << refused;
    // The spelling is matched exactly, with no spaces collapsed.
    QTest::newRow("two spaces") << QByteArray(R"("student  1")") << refused;
}

// Every step that names a window reads the one spelling, the seat number alone included.
void tst_LessonScript::scriptWindowNames()
{
    QFETCH(QByteArray, window);
    QFETCH(QString, result);

    // Each step has all its other required keys, so the window is the only thing that can be
    // refused. The value is put in as it stands: for "1" the first step becomes
    // {"do":"waitForReady","window":"1"}.
    for (const char *step : {R"({"do":"waitForReady","window":%1})", R"({"do":"eval","js":"1","window":%1})",
                             R"({"do":"network","delay":5,"window":%1})"}) {
        LessonScript script;
        QString error;
        const QByteArray json = "{\"steps\":[" + QByteArray(step).replace("%1", window) + "]}";
        // The parsed step holds the full name and not what was written: the number 12 must have
        // become the text "student 12", since toString() gives an empty string for a number.
        if (script.parse(json, &error))
            QCOMPARE(script.steps.constFirst().args.value(QStringLiteral("window")).toString(), result);
        else
            QCOMPARE(QStringLiteral("error: ") + error, result);
    }
}

void tst_LessonScript::scriptPicturesBesideTheScript()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("lessons/shots.json")));
    // The folder must exist before the file is opened, as opening a file for writing doesn't
    // create the folders on its path.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lessons")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps":[{"do":"screenshot","file":"../images/a.png"},{"do":"screenshot","file":"/abs/b.png"},)"
               R"({"do":"screenshot"}]})");
    // Closing writes out what is still buffered, so that load() reads the whole script.
    file.close();

    LessonScript script;
    QString error;
    // load() and not parse(), because only with the script's path can a relative picture be
    // placed.
    QVERIFY2(script.load(file.fileName(), &error), qPrintable(error));
    QStringList files;
    for (const LessonStep &step : qAsConst(script.steps))
        files.append(step.args.value(QStringLiteral("file")).toString());
    // A relative path starts from the script's folder and not the working directory:
    // lessons/../images/a.png becomes images/a.png. An absolute path stays as it is, and a
    // screenshot without a file gets none.
    QCOMPARE(files, QStringList({QDir(dir.path()).absoluteFilePath(QStringLiteral("images/a.png")),
                                 QStringLiteral("/abs/b.png"), QString()}));
}

// The lessons that ship with the dev host are read only when someone runs them: a
// broken one shows here first.
void tst_LessonScript::shippedLessons_data()
{
    QTest::addColumn<QString>("path");

    const QDir lessons(QStringLiteral(TAMSEL_LESSONS_DIR));
    const QStringList files = lessons.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // A wrong folder would simply list no files, so one lesson known to ship is asked for before
    // the rows are made.
    QVERIFY(files.contains(QStringLiteral("demo.json")));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << lessons.filePath(file);
}

void tst_LessonScript::shippedLessons()
{
    QFETCH(QString, path);

    LessonScript script;
    QString error;
    QVERIFY2(script.load(path, &error), qPrintable(error));
    // Parsing accepts a script without steps, so a shipped lesson that does nothing has to be
    // caught here.
    QVERIFY(!script.steps.isEmpty());
}

// Starts a QCoreApplication and no GUI, so the tests need no display. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LessonScript)
#include "tst_lessonscript.moc"
