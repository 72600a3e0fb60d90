// The dev host program against a portal written to misbehave: every way a page can fail
// shows as a problem row of its window in the traffic, and the lesson script fails where
// it must, saying why. Each window is a browser of its own.
#include "testhttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// This is the hard limit for one dev host process. It is wider than the longest step timeout in
// the scripts here, 30000 ms, so a step that gives up gets to say so itself before the process is
// killed.
constexpr int RunMsecs = 60000;

// What is left of one dev host process: its exit status and its two output streams, decoded as
// UTF-8. The tests read the traffic from out and the script's failure from err.
struct Run
{
    // Stays -1 when the process crashed or had to be killed, so it cannot be mistaken for the 1
    // that the tests expect of a failed lesson.
    int status = -1;
    QString out;
    QString err;
};

// A page whose script is all its author wrote, callbacks included.
QByteArray barePage(const QByteArray &script)
{
    // The script goes in as it is, so it must not contain a closing script tag. It stands inside
    // the body after the paragraph, so document.body already exists when it runs; the page with
    // the End button needs that.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>portal</p><script>" + script
           + "</script></body></html>";
}

// Gives the page three empty callbacks, so a test about something else gets no "call failed" row
// for a function that is not there. They come before the script, which can put its own function in
// place of one by assigning to window again.
QByteArray page(const QByteArray &script)
{
    return barePage("window.onSomethingAdded = function () {};"
                    "window.onSomethingChanged = function () {};"
                    "window.onSomethingRemoved = function () {};"
                    + script);
}

// The id of the participant an address is for, from the user the plugin puts in its query.
QString userId(const QUrl &address)
{
    // The query item holds JSON text in percent-encoding, so it must be fully decoded before it
    // can be parsed. An address without the item, or with text that is no JSON object, gives an
    // empty id, which equals none of the "s-N" ids the portals look for.
    const QString user = QUrlQuery(address).queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
    return QJsonDocument::fromJson(user.toUtf8()).object().value(QStringLiteral("id")).toString();
}

// The problem rows of --print-traffic output, "window|call|text" each.
QStringList problemRows(const QString &out)
{
    // Group 1 is the window and group 2 the rest of the row. For example "1.2 problem [student 7]
    // console warn: careful" becomes "student 7|console warn: careful". The anchors hold for a
    // single line, which is why the output is split first; rows of other crossings do not match
    // and are left out.
    static const QRegularExpression row(QStringLiteral("^[0-9.]+ problem \\[([^\\]]*)\\] (.*)$"));
    QStringList rows;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            rows.append(match.captured(1) + QLatin1Char('|') + match.captured(2));
    }
    return rows;
}

// The bar closes the window's name, so "student 1" does not match a row of "student 10", and the
// space after the call keeps it from matching the start of a longer word. The text may stand
// anywhere in the row.
bool hasRow(const QStringList &rows, const QString &window, const QString &call, const QString &contains)
{
    for (const QString &row : rows) {
        if (row.startsWith(window + QLatin1Char('|') + call + QLatin1Char(' ')) && row.contains(contains))
            return true;
    }
    return false;
}

// The message of the report's first failure; empty when it has none.
QString junitFailure(const QString &path)
{
    // A report that was not written gives the same empty string as one without a failure. The
    // caller compares with a text that is not empty, so both fail its check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    // atEnd() also turns true on a parse error, so a broken or truncated report ends the loop
    // instead of hanging it.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("failure"))
            return xml.attributes().value(QLatin1String("message")).toString();
    }
    return QString();
}

} // namespace

// Each lesson is a separate dev host process talking to a portal that lives in the test function,
// or to a folder it serves itself. The test functions share only the temporary directory and the
// one misbehaving lesson, so they do not depend on the order they run in.
class tst_PageProblems : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before the others, and when it fails the others are not run. A slot
    // whose name ends in _data is no test: it fills the table for the slot of the same name.
    void initTestCase();
    void everyProblemHasItsRow_data();
    void everyProblemHasItsRow();
    void scriptFailsAtAnUncaughtError();
    void pageThatDidNotOpen_data();
    void pageThatDidNotOpen();
    void reloadAsksForAFailedPageAgain();
    void frozenPageFailsTheStepAtOnce();
    void lessonEndingWithAFrozenPageFails();
    void closedWindowOutlivesItsRemovedCallback();
    void lessonBreakingCallsAreNamed_data();
    void lessonBreakingCallsAreNamed();
    void servedPortalNamesMissingFiles();
    void missingFilesOfTheAuthorsServerAreNamed();
    void strictLessonFailsAtAProblemRow_data();
    void strictLessonFailsAtAProblemRow();
    void eachWindowIsABrowserOfItsOwn_data();
    void eachWindowIsABrowserOfItsOwn();
    void selfSignedLoopbackPortal_data();
    void selfSignedLoopbackPortal();

private:
    // Writes the steps to a script file, runs the dev host on it until it exits and returns what
    // it said. The arguments are added after the common ones.
    Run run(const QStringList &arguments, const QJsonArray &steps, bool strict = false);
    QString settingsFile(int students);
    void runMisbehaving();

    // Holds the settings, the scripts, the reports and the certificate, and serves the child
    // processes as their runtime directory. It goes away with the test object, so files made for
    // one table row are still there for the next.
    QTemporaryDir m_dir;
    // The misbehaving lesson runs once; its rows are read by each row of the table.
    Run m_misbehaving;
    bool m_ranMisbehaving = false;
};

void tst_PageProblems::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The path is compiled in by the build. Checking it here gives one clear failure instead of a
    // misleading one in each test.
    QVERIFY(QFile::exists(QStringLiteral(TAMSEL_DEVHOST_PATH)));
}

// Writes a classroom with one teacher, "t-1", and students "s-1" up to "s-N", and returns its
// path. The portals recognise a student by that id, and the traffic calls the same student
// "student N". With 0 the list is empty, for lessons that need only the teacher's page.
QString tst_PageProblems::settingsFile(int students)
{
    QJsonArray users;
    for (int i = 1; i <= students; ++i)
        users.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("s-%1").arg(i)},
                                 {QStringLiteral("name"), QStringLiteral("Student %1").arg(i)}});
    const QJsonObject settings{
        {QStringLiteral("token"), QStringLiteral("problem-token")},
        {QStringLiteral("teacher"), QJsonObject{{QStringLiteral("id"), QStringLiteral("t-1")},
                                                {QStringLiteral("name"), QStringLiteral("Teacher")}}},
        {QStringLiteral("students"), users},
    };
    // The count is part of the name, so classrooms of different sizes do not overwrite each other,
    // and a second call with the same count writes the same content again.
    const QString path = m_dir.filePath(QStringLiteral("classroom-%1.json").arg(students));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(settings).toJson());
    // The file is closed, and so flushed, when it goes out of scope on return. The caller
    // therefore gets the path of a complete file.
    return path;
}

Run tst_PageProblems::run(const QStringList &arguments, const QJsonArray &steps, bool strict)
{
    // Counts over the whole test program, so each run gets a script file of its own:
    // script-1.json, script-2.json and so on.
    static int scripts = 0;
    const QString script = m_dir.filePath(QStringLiteral("script-%1.json").arg(++scripts));
    QFile file(script);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("steps"), steps}, {QStringLiteral("strict"), strict}}).toJson());
    // The file object lives until the end of this function, beyond the start of the process.
    // Without closing it here the dev host could read a script that is still in the buffer.
    file.close();

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Chromium and Qt keep runtime files under this directory. Pointing it at the test's own
    // directory means the run does not rely on the session having one.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    // Lets the engine run without a GPU, as on a build machine that has none.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    process.setProcessEnvironment(environment);
    // The portal answers from this process's event loop: wait without blocking it.
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH),
                  QStringList{QStringLiteral("--quit-after"), QStringLiteral("--print-traffic"),
                              QStringLiteral("--script"), script}
                      + arguments);
    Run result;
    // qWaitFor keeps handling events, and the portals' handlers run from those events in this same
    // thread. That is why the counters they capture by reference need no lock and can be read as
    // soon as run() returns.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, RunMsecs)) {
        // The process is waited for after the kill, so that it is gone before its QProcess object
        // is destroyed. The result keeps status -1, and its output is dropped in favour of the one
        // message.
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("the dev host did not finish");
        return result;
    }
    // A crash has no meaningful exit code, so it is turned into -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Runs one lesson with eight students. The portal answers each by its id: 1 gets an error status,
// 2 stays silent, 3 is healthy until the steps inject errors, 4 moves to another origin, 5 and 6
// have bad callbacks, 7 writes to the console and sends malformed changes, and 8 freezes. One
// lesson for them all saves a browser start for each table row.
void tst_PageProblems::runMisbehaving()
{
    if (m_ranMisbehaving)
        return;
    // Set before the run, not after it, so a lesson that goes wrong is not repeated for each row
    // of the table; the rows then fail on the same output.
    m_ranMisbehaving = true;
    // Reports from a document of another origin: a server of its own.
    TestHttpServer elsewhere([](const QUrl &) { return TestHttpServer::Answer{200, page("tamsel.ready({});")}; });
    // The second server listens on another port, which makes it another origin. It is captured by
    // reference and declared first, so it outlives the portal that names it.
    TestHttpServer portal([&elsewhere](const QUrl &address) -> TestHttpServer::Answer {
        // The calls run in this order: two ready reports with a bad lessonCode, an event name that
        // does not exist, then the good ready report, and last a change. The lesson must still
        // open after the refusals, because the script is expected to get as far as step 10.
        if (address.path() == QLatin1String("/teacher"))
            return {200, page("tamsel.ready({});"
                              "tamsel.ready({lessonCode: 42});"
                              "tamsel.business('onSomethingChangd', {items: []});"
                              "tamsel.ready({lessonCode: 'L1'});"
                              "tamsel.business('onSomethingChanged', {items: [{question: 1}]}, '');")};
        // The student pages share one base address, so the id in the query is what tells them
        // apart.
        const QString user = userId(address);
        if (user == QLatin1String("s-1"))
            return {404, "<!DOCTYPE html><title>404</title><p>File not found</p>"};
        if (user == QLatin1String("s-2"))
            return {200, page("// This page never reports ready.")};
        // The page navigates itself to the other server, whose page calls tamsel.ready from there.
        // That report is the one that has to be dropped with a row.
        if (user == QLatin1String("s-4"))
            return {200, page("location.href = '" + elsewhere.base(QStringLiteral("/other.html")).toUtf8() + "';")};
        // The callbacks' usual slips: a const, a misspelt name, one that throws, one that never returns.
        if (user == QLatin1String("s-5"))
            return {200, barePage("const onSomethingAdded = function () {};"
                                  "function onSomethingChangd() {}"
                                  "tamsel.ready({});")};
        // The assignment replaces the empty callback from page(), so the function is found and
        // called, and the row reports what it threw.
        if (user == QLatin1String("s-6"))
            return {200, page("window.onSomethingAdded = function () { throw new Error('in the callback'); };"
                              "tamsel.ready({});")};
        // Two console messages and two malformed changes from one page: the first change is a JSON
        // string where an object belongs, the second has an object where "items" must be an array.
        if (user == QLatin1String("s-7"))
            return {200, page("tamsel.ready({});"
                              "console.warn('careful');"
                              "console.error('broken');"
                              "tamsel.business('onSomethingChanged', JSON.stringify({items: []}), '');"
                              "tamsel.business('onSomethingChanged', {items: {answer: 1}}, '');")};
        // The loop holds the main thread for 30 seconds, well past the 10 seconds the step waits
        // for the row, so the page is still stuck when it is looked at. It does end in time,
        // unlike an endless loop.
        if (user == QLatin1String("s-8"))
            return {200, page("window.onSomethingAdded = function () {"
                              "    for (var end = Date.now() + 30000; Date.now() < end;) {}"
                              "};"
                              "tamsel.ready({});")};
        // Student 3 gets this page. It has no fault of its own: its two errors come from the eval
        // steps.
        return {200, page("tamsel.ready({});")};
    });
    // Student 6's callback throws while the first steps run: they allow it.
    const QJsonArray steps{
        QJsonObject{{"do", "start"}, {"allowErrors", true}},
        QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 2"}, {"call", "not ready"},
                    {"timeout", 10000}, {"allowErrors", true}},
        QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 4"}, {"call", "webview"},
                    {"allowErrors", true}},
        QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"}, {"call", "load failed"},
                    {"allowErrors", true}},
        QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 6"}, {"call", "call failed"},
                    {"allowErrors", true}},
        QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 8"}, {"call", "not responding"},
                    {"timeout", 10000}},
        // An error while a step allows errors does not fail the script.
        QJsonObject{{"do", "eval"}, {"window", "student 3"}, {"allowErrors", true},
                    {"js", "setTimeout(function () { throw new Error('allowed'); }, 0); true"}},
        QJsonObject{{"do", "wait"}, {"ms", 500}, {"allowErrors", true}},
        QJsonObject{{"do", "eval"}, {"window", "student 3"},
                    {"js", "setTimeout(function () { throw new Error('boom'); }, 300); true"}},
        QJsonObject{{"do", "wait"}, {"ms", 5000}},
        QJsonObject{{"do", "eval"}, {"window", "teacher"}, {"js", "'not reached'"}},
    };
    // Teacher and students have separate portal addresses here, so the handler can tell the
    // teacher by the path alone. The settings list as many students as windows are asked for.
    m_misbehaving = run({QStringLiteral("--settings"), settingsFile(8), QStringLiteral("--students"), QStringLiteral("8"),
                         QStringLiteral("--teacher-portal"), portal.base(QStringLiteral("/teacher")),
                         QStringLiteral("--student-portal"), portal.base(QStringLiteral("/student"))},
                        steps);
}

// Each row names a window, a call and a piece of the text to be found in the output of the same
// lesson. The pieces leave out what changes between runs, such as ports and durations.
void tst_PageProblems::everyProblemHasItsRow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("contains");

    // This row and the next belong to the teacher's first two reports, ready({}) and
    // ready({lessonCode: 42}). The reasons differ, so the author can tell a missing code from one
    // of the wrong type.
    QTest::newRow("teacher ready without a code") << "teacher" << "plugin" << "\"lessonCode\" must be a string, it is missing";
    QTest::newRow("teacher ready with a number") << "teacher" << "plugin" << "\"lessonCode\" must be a string, it is a number";
    QTest::newRow("misspelt event") << "teacher" << "plugin" << "unknown name \"onSomethingChangd\"";
    QTest::newRow("404 on the student path") << "student 1" << "load failed" << "HTTP 404 Not Found";
    QTest::newRow("never reports ready") << "student 2" << "not ready" << "has not called tamsel.ready";
    // Allowing errors in a step only keeps the script from failing. The row is written all the
    // same, so the allowed error must show here just as the one that stops the lesson does.
    QTest::newRow("allowed uncaught error") << "student 3" << "uncaught error" << "Uncaught Error: allowed";
    QTest::newRow("uncaught error") << "student 3" << "uncaught error" << "Uncaught Error: boom";
    QTest::newRow("report from another origin") << "student 4" << "webview" << "dropped a page report from another origin";
    // A const at the top level of a script is visible to other scripts but does not become a
    // property of window, so a lookup of window.onSomethingAdded finds nothing.
    QTest::newRow("callback declared with const")
        << "student 5" << "call failed" << "onSomethingAdded found no function window.onSomethingAdded in the page";
    // The page declares onSomethingChangd and is built without the default callbacks, so nothing
    // stands under the right name.
    QTest::newRow("misspelt callback")
        << "student 5" << "call failed" << "onSomethingChanged found no function window.onSomethingChanged in the page";
    QTest::newRow("callback that throws") << "student 6" << "call failed" << "onSomethingAdded threw: Uncaught Error: in the callback";
    QTest::newRow("change as a JSON string")
        << "student 7" << "report refused"
        << "tamsel.business refused \"onSomethingChanged\": its event (the second argument) is a string, not an object";
    QTest::newRow("items that are no array")
        << "student 7" << "report refused" << "its \"items\" is an object, not an array, and the change carries none";
    // The page's address follows the message in parentheses. The piece stops before the port,
    // which is a different one in each run.
    QTest::newRow("console warning") << "student 7" << "console" << "warn: careful (http://127.0.0.1:";
    QTest::newRow("console error") << "student 7" << "console" << "error: broken (http://127.0.0.1:";
    QTest::newRow("page frozen in its callback")
        << "student 8" << "not responding" << "the page's main thread has not answered for";
}

void tst_PageProblems::everyProblemHasItsRow()
{
    QFETCH(QString, window);
    QFETCH(QString, call);
    QFETCH(QString, contains);

    // The first table row to get here pays for the lesson; the others return at once and read the
    // stored output.
    runMisbehaving();
    const QStringList rows = problemRows(m_misbehaving.out);
    // On a failure the message lists the problem rows that were found, which usually shows whether
    // the row is missing or only worded differently.
    QVERIFY2(hasRow(rows, window, call, contains), qPrintable(rows.join(QLatin1Char('\n'))));
    // No row names the token the address carries.
    QVERIFY(!m_misbehaving.out.contains(QLatin1String("problem-token")));
}

// Reads the same lesson as the table, this time for how it ended. It runs the lesson itself if no
// table row has, so it can be started alone.
void tst_PageProblems::scriptFailsAtAnUncaughtError()
{
    runMisbehaving();
    QCOMPARE(m_misbehaving.status, 1);
    // Steps count from 1, so step 10 is the wait of 5000 ms: start is 1, the expectTraffic steps
    // are 2 to 6, the allowed error and its wait 7 and 8, and the eval that sets off "boom" 9.
    // That error fires 300 ms after the eval, inside the wait. The line number must follow the
    // path directly, so an address with its query would not match. Adding a step before it changes
    // the number here.
    static const QRegularExpression failure(
        QStringLiteral("tamsel-devhost: step 10 \\(wait\\): student 3: an uncaught error in the page: "
                       "Uncaught Error: boom \\(http://127\\.0\\.0\\.1:[0-9]+/student/quick-join/L1:[0-9]+\\)\n"));
    QVERIFY2(failure.match(m_misbehaving.err).hasMatch(), qPrintable(m_misbehaving.err));
    // The eval after the wait must not have run: the failure stops the script instead of only
    // being noted.
    QVERIFY(!m_misbehaving.out.contains(QLatin1String("step 11")));
}

// The teacher column picks what the portal does, and timeout is given to the start step. In the
// failure text %1 stands for the port, which is known only once the server runs.
void tst_PageProblems::pageThatDidNotOpen_data()
{
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("failure");

    // A page that cannot open the lesson fails the step at once, long before its time.
    QTest::newRow("closed port") << "closed" << 15000
        << "step 1 (start): teacher: the page did not load: http://127.0.0.1:%1: The page did not load. (no answer: Connection refused)";
    // A short 404 ends the load unfinished, as a page the engine would show its error page for.
    QTest::newRow("404") << "404" << 15000
        << "step 1 (start): teacher: the page did not load: http://127.0.0.1:%1: The page did not load. (HTTP 404 Not Found)";
    QTest::newRow("ready without a code") << "no code" << 15000
        << "step 1 (start): teacher: its ready report was refused: refused a teacher's ready report: \"lessonCode\" must "
           "be a string, it is missing";
    // The page passes a string made by JSON.stringify instead of the object. The expected text
    // stops in mid-sentence because it is compared as a beginning.
    QTest::newRow("ready refused by the view") << "string report" << 15000
        << "step 1 (start): teacher: its ready report was refused: tamsel.ready refused its report, which";
    // It may still call it: the step waits its time.
    QTest::newRow("never ready") << "silent" << 2500
        << "step 1 (start): gave up after 2500 ms waiting for the teacher's page to open the lesson; teacher: the page "
           "loaded but has not called tamsel.ready";
    // The page loaded, and the dev host's own look at the address finds an error status:
    // here the server has dropped the page meanwhile.
    QTest::newRow("404 once it has loaded") << "gone" << 15000
        << "step 1 (start): teacher: the page did not load: http://127.0.0.1:%1: HTTP 404 Not Found";
}

void tst_PageProblems::pageThatDidNotOpen()
{
    QFETCH(QString, teacher);
    QFETCH(int, timeout);
    QFETCH(QString, failure);

    // Counts requests for the root address, and only in the "gone" case, because the && stops
    // before the increment in the others.
    int asked = 0;
    TestHttpServer portal([teacher, &asked](const QUrl &address) -> TestHttpServer::Answer {
        if (teacher == QLatin1String("404"))
            return {404, "<p>File not found</p>"};
        // The first request for "/" makes asked 1 and falls through to the page at the end, so the
        // page loads. From the second on the answer is 404. Other paths get 404 without being
        // counted, so a request for an icon cannot use up the one good answer.
        if (teacher == QLatin1String("gone") && (address.path() != QLatin1String("/") || ++asked > 1))
            return {404, "<p>File not found</p>"};
        if (teacher == QLatin1String("no code"))
            return {200, page("tamsel.ready({});")};
        if (teacher == QLatin1String("string report"))
            return {200, page("tamsel.ready(JSON.stringify({lessonCode: 'L1'}));")};
        // Reached by "silent" and by the first request of "gone": a page that loads well but does
        // not report ready.
        return {200, page("// no ready report")};
    });
    // Read before the server may be closed, because both the address given to the dev host and the
    // expected message need the port.
    quint16 port = portal.serverPort();
    if (teacher == QLatin1String("closed")) {
        // A port that was free a moment ago, closed again.
        portal.close();
    }
    // The row's name is part of the file name, so a row whose report is not written cannot pass on
    // the report of the row before it.
    const QString report = m_dir.filePath(QStringLiteral("not-open-%1.xml").arg(QString::fromLatin1(QTest::currentDataTag())));
    // No students are opened, so what goes wrong can only come from the teacher's page.
    const Run failed = run({QStringLiteral("--settings"), settingsFile(0), QStringLiteral("--students"), QStringLiteral("0"),
                            QStringLiteral("--portal"), QStringLiteral("http://127.0.0.1:%1/").arg(port),
                            QStringLiteral("--report"), report},
                           QJsonArray{QJsonObject{{"do", "start"}, {"timeout", timeout}}});
    QCOMPARE(failed.status, 1);
    // Some rows have no placeholder, and calling arg() on such a text would print a warning from
    // Qt.
    const QString expected = failure.contains(QLatin1String("%1")) ? failure.arg(port) : failure;
    // The error output ends with a line break, so its last section is empty and the one before it
    // is the last line. For example "a\nb\n" splits into "a", "b" and "", and section -2 is "b".
    const QString line = failed.err.section(QLatin1Char('\n'), -2, -2);
    QVERIFY2(line.startsWith(QStringLiteral("tamsel-devhost: ") + expected), qPrintable(failed.err));
    // The report's failure says the same, reason and all.
    QVERIFY2(junitFailure(report).startsWith(expected), qPrintable(junitFailure(report)));
}

// A page that stops answering before it reports ready: the step waiting on it fails as
// soon as it is named, not at its time.
void tst_PageProblems::frozenPageFailsTheStepAtOnce()
{
    // The loop starts from a timer 100 ms later, so that the page can finish loading first. A loop
    // in the script itself would hold up the load, which is a different failure.
    TestHttpServer portal([](const QUrl &) {
        return TestHttpServer::Answer{200, page("setTimeout(function () { for (;;) {} }, 100);")};
    });
    // With 30000 ms the step would run long if the freeze were not noticed, and it would then fail
    // with its "gave up" message, which the pattern below does not accept.
    const Run frozen = run({QStringLiteral("--settings"), settingsFile(0), QStringLiteral("--students"), QStringLiteral("0"),
                            QStringLiteral("--portal"), portal.base(QStringLiteral("/"))},
                           QJsonArray{QJsonObject{{"do", "start"}, {"timeout", 30000}}});
    QCOMPARE(frozen.status, 1);
    // The pattern ends with the line break and the end of the text, so nothing may be printed
    // after this failure.
    static const QRegularExpression failure(
        QStringLiteral("tamsel-devhost: step 1 \\(start\\): teacher: the page is not responding: its main thread has "
                       "not answered for [0-9]+ ms\n$"));
    QVERIFY2(failure.match(frozen.err).hasMatch(), qPrintable(frozen.err));
    // The row must also tell the author the likely cause, which the script's own failure line
    // leaves out.
    QVERIFY2(hasRow(problemRows(frozen.out), QStringLiteral("teacher"), QStringLiteral("not responding"),
                    QStringLiteral("a loop or a long task in its script holds it")),
             qPrintable(frozen.out));
}

// Every step passed, but a student is stuck in its callback: the lesson did not go well.
void tst_PageProblems::lessonEndingWithAFrozenPageFails()
{
    // The teacher's page is healthy and the student reports ready, so start succeeds. The student
    // then hangs for 30 seconds in its callback, longer than the script needs, and is still stuck
    // when the last step has passed.
    TestHttpServer portal([](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() == QLatin1String("/"))
            return {200, page("tamsel.ready({lessonCode: 'L1'});")};
        return {200, page("window.onSomethingAdded = function () {"
                          "    for (var end = Date.now() + 30000; Date.now() < end;) {}"
                          "};"
                          "tamsel.ready({});")};
    });
    const Run frozen = run({QStringLiteral("--settings"), settingsFile(1), QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--portal"), portal.base(QStringLiteral("/"))},
                           QJsonArray{QJsonObject{{"do", "start"}},
                                      QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"},
                                                  {"call", "not responding"}, {"timeout", 10000}}});
    QCOMPARE(frozen.status, 1);
    // The message names no step, because none failed: the check comes after the script's last one.
    static const QRegularExpression failure(
        QStringLiteral("tamsel-devhost: the lesson ended with a page not responding: student 1: the page is not "
                       "responding: its main thread has not answered for [0-9]+ ms\n$"));
    QVERIFY2(failure.match(frozen.err).hasMatch(), qPrintable(frozen.err));
}

// The lesson fails when strictness is set in either place and the step does not allow problems.
// The columns keep the two sources apart so that each is shown to work without the other.
void tst_PageProblems::strictLessonFailsAtAProblemRow_data()
{
    QTest::addColumn<bool>("scriptStrict");
    QTest::addColumn<bool>("optionStrict");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("fails");

    QTest::newRow("not strict") << false << false << false << false;
    QTest::newRow("\"strict\": true") << true << false << false << true;
    QTest::newRow("--strict") << false << true << false << true;
    QTest::newRow("strict, the step allows problems") << true << false << true << false;
}

// The teacher's page says console.error while the step after the eval waits, then carries on.
void tst_PageProblems::strictLessonFailsAtAProblemRow()
{
    QFETCH(bool, scriptStrict);
    QFETCH(bool, optionStrict);
    QFETCH(bool, allowed);
    QFETCH(bool, fails);

    // complain() only sets timers and returns, so the eval step is over before anything is logged.
    // The error comes after 100 ms, while step 3 waits, and done is set only after 400 ms, which
    // leaves time for the strict check to fail the step before its condition would let it pass.
    TestHttpServer portal([](const QUrl &) {
        return TestHttpServer::Answer{200, page("tamsel.ready({lessonCode: 'L1'});"
                                                "window.complain = function () {"
                                                "    setTimeout(function () { console.error('late'); }, 100);"
                                                "    setTimeout(function () { window.done = true; }, 400);"
                                                "    return true;"
                                                "};")};
    });
    // Kept apart from the other steps because one table row adds allowProblems to it.
    QJsonObject waiting{{"do", "waitFor"}, {"window", "teacher"}, {"js", "window.done === true"}};
    if (allowed)
        waiting.insert(QStringLiteral("allowProblems"), true);
    QStringList arguments{QStringLiteral("--settings"), settingsFile(0), QStringLiteral("--students"), QStringLiteral("0"),
                          QStringLiteral("--portal"), portal.base(QStringLiteral("/"))};
    // The option and the script's own "strict" take different ways into the dev host: one is an
    // argument, the other is written into the script file by run().
    if (optionStrict)
        arguments.append(QStringLiteral("--strict"));
    const Run lesson = run(arguments,
                           QJsonArray{QJsonObject{{"do", "start"}},
                                      QJsonObject{{"do", "eval"}, {"window", "teacher"}, {"js", "complain()"}},
                                      waiting},
                           scriptStrict);
    QCOMPARE(lesson.status, fails ? 1 : 0);
    static const QRegularExpression failure(
        QStringLiteral("tamsel-devhost: step 3 \\(waitFor\\): teacher: a problem row in a strict lesson: console: "
                       "error: late \\(http://127\\.0\\.0\\.1:[0-9]+/"));
    // The message must be there exactly when the lesson is to fail. Without this an exit status of
    // 1 for some other reason would pass.
    QCOMPARE(failure.match(lesson.err).hasMatch(), fails);
}

// Each student's page sends a beacon from onSomethingRemoved, as the lesson ends: the
// window lives until the page has run it, so every beacon arrives, and the row that
// deletes it says so. A student frozen in its callback is deleted after the grace time.
void tst_PageProblems::closedWindowOutlivesItsRemovedCallback()
{
    // Counted by the portal's handler while run() handles events, and read after it has returned.
    int beacons = 0;
    TestHttpServer portal([&beacons](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() == QLatin1String("/beacon")) {
            ++beacons;
            return {200, QByteArray()};
        }
        // The button exists so that the script can end the lesson at a chosen moment, by a click,
        // once the students are ready.
        if (address.path() == QLatin1String("/"))
            return {200, page("document.body.insertAdjacentHTML('beforeend', '<button id=\"end\">End</button>');"
                              "document.getElementById('end').onclick = function () {"
                              "    tamsel.business('onSomethingRemoved', {}, '');"
                              "};"
                              "tamsel.ready({lessonCode: 'L1'});")};
        // The loop of 4000 ms is longer than the grace time the test checks for, at least 2000 ms,
        // so the window goes while its callback is still running.
        if (userId(address) == QLatin1String("s-3"))
            return {200, page("window.onSomethingRemoved = function () {"
                              "    for (var end = Date.now() + 4000; Date.now() < end;) {}"
                              "};"
                              "tamsel.ready({});")};
        // sendBeacon hands the request over without waiting for an answer, as a page would when it
        // is about to close. The address is relative to the portal, so it comes back to this
        // handler.
        return {200, page("window.onSomethingRemoved = function () { navigator.sendBeacon('/beacon', 'bye'); };"
                          "tamsel.ready({});")};
    });
    // Waiting for each student first means that its callbacks are in place when the lesson ends.
    // The last step waits for student 3's deletion, the slowest one, so the script does not end
    // before the row under test is written.
    const Run ended = run({QStringLiteral("--settings"), settingsFile(3), QStringLiteral("--students"), QStringLiteral("3"),
                           QStringLiteral("--portal"), portal.base(QStringLiteral("/"))},
                          QJsonArray{QJsonObject{{"do", "start"}},
                                     QJsonObject{{"do", "waitForReady"}, {"window", "student 1"}},
                                     QJsonObject{{"do", "waitForReady"}, {"window", "student 2"}},
                                     QJsonObject{{"do", "waitForReady"}, {"window", "student 3"}},
                                     QJsonObject{{"do", "click"}, {"window", "teacher"}, {"selector", "#end"}},
                                     QJsonObject{{"do", "expectTraffic"}, {"crossing", "client"}, {"window", "student 3"},
                                                 {"call", "deleted"}}});
    QVERIFY2(ended.status == 0, qPrintable(ended.err));
    // Group 1 is the window, group 2 the milliseconds and group 3 the "not " that is there only
    // when the callback had not run. The multiline option lets the anchors match at each line of
    // the whole output.
    static const QRegularExpression deleted(
        QStringLiteral("^[0-9.]+ client \\[(student [0-9])\\] deleted ([0-9]+) ms after closeWidget, its page had (not )?run "
                       "onSomethingRemoved$"),
        QRegularExpression::MultilineOption);
    QStringList rows;
    for (auto match = deleted.globalMatch(ended.out); match.hasNext();) {
        const QRegularExpressionMatch row = match.next();
        // A row "deleted 2100 ms after closeWidget, its page had not run onSomethingRemoved" for
        // student 3 becomes "student 3 did not", and its 2100 passes the check below. Without the
        // "not" group 3 is empty and the entry reads "ran it".
        rows.append(row.captured(1) + (row.captured(3).isEmpty() ? QStringLiteral(" ran it") : QStringLiteral(" did not")));
        if (row.captured(1) == QLatin1String("student 3"))
            QVERIFY2(row.captured(2).toInt() >= 2000, qPrintable(row.captured(0)));
    }
    // The order in which windows are deleted depends on when each page finishes, so the entries
    // are sorted before they are compared. The comparison also catches a window deleted twice or
    // not at all.
    rows.sort();
    QCOMPARE(rows, QStringList({"student 1 ran it", "student 2 ran it", "student 3 did not"}));
    QVERIFY2(hasRow(problemRows(ended.out), QStringLiteral("student 3"), QStringLiteral("call failed"),
                    QStringLiteral("onSomethingRemoved had not run when the window was deleted")),
             qPrintable(ended.out));
    // One each from students 1 and 2. Student 3's callback only loops and sends none.
    QCOMPARE(beacons, 2);
}

// An empty call means that the lesson must end without a problem row; otherwise the row is looked
// for in the teacher's window.
void tst_PageProblems::lessonBreakingCallsAreNamed_data()
{
    QTest::addColumn<QByteArray>("teacher");
    QTest::addColumn<bool>("reload");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("contains");

    QTest::newRow("a second ready in one document")
        << QByteArray("tamsel.ready({lessonCode: 'L1'});"
                      "setTimeout(function () { tamsel.ready({lessonCode: 'L1'}); }, 200);")
        << false << "lesson restarted"
        << "a second tamsel.ready in one document (lesson code \"L1\"): the lesson starts again, and every student's page "
           "with it";
    // Math.random() runs again with each load, so the reloaded page reports another code than the
    // one its students joined with.
    QTest::newRow("a new code after a reload")
        << QByteArray("tamsel.ready({lessonCode: 'L' + Math.random()});") << true << "lesson code changed"
        << "its students' answers find no question; keep the code across a reload";
    // The counterpart to the row above: a reload that keeps its code is ordinary use and must not
    // be reported.
    QTest::newRow("the same code after a reload") << QByteArray("tamsel.ready({lessonCode: 'L1'});") << true << QString()
                                                  << QString();
}

// What the plugin takes without a word, and what it does to the students, as rows.
void tst_PageProblems::lessonBreakingCallsAreNamed()
{
    QFETCH(QByteArray, teacher);
    QFETCH(bool, reload);
    QFETCH(QString, call);
    QFETCH(QString, contains);

    TestHttpServer portal([teacher](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() == QLatin1String("/"))
            return {200, page(teacher)};
        return {200, page("tamsel.ready({});")};
    });
    // The student is ready before the teacher's page is reloaded, so the reload meets a lesson
    // that is under way.
    QJsonArray steps{QJsonObject{{"do", "start"}}, QJsonObject{{"do", "waitForReady"}, {"window", "student 1"}}};
    if (reload)
        steps.append(QJsonObject{{"do", "reload"}, {"window", "teacher"}});
    // With a row to expect, the script waits until it is there. Without one there is nothing to
    // wait for, so settle is the last step before the output is judged.
    if (!call.isEmpty())
        steps.append(QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "teacher"}, {"call", call}});
    else
        steps.append(QJsonObject{{"do", "settle"}});
    const Run lesson = run({QStringLiteral("--settings"), settingsFile(1), QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--portal"), portal.base(QStringLiteral("/"))},
                           steps);
    // These rows are warnings: the lesson is not strict, so it must still end with status 0.
    QVERIFY2(lesson.status == 0, qPrintable(lesson.err));
    const QStringList rows = problemRows(lesson.out);
    // The whole list must be empty, the student's window included, not just free of the teacher's
    // two rows.
    if (call.isEmpty()) {
        QCOMPARE(rows, QStringList());
        return;
    }
    QVERIFY2(hasRow(rows, QStringLiteral("teacher"), call, contains), qPrintable(rows.join(QLatin1Char('\n'))));
}

// A served portal whose student page loads a file beside it by a relative address, and
// files that are not there: the one is served, each other is named under its window.
void tst_PageProblems::servedPortalNamesMissingFiles()
{
    // A folder of its own, not m_dir, because the dev host serves what is in it and the shared
    // directory holds settings and scripts.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // True only when the whole text was written. The file is closed as the lambda returns, so it
    // is complete before the dev host serves it.
    const auto write = [&folder](const QString &name, const QByteArray &text) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    // app.js is not written. A script that fails to load does not stop the one after it, so the
    // teacher still reports ready and the lesson opens.
    QVERIFY(write(QStringLiteral("teacher.html"),
                  "<!DOCTYPE html><meta charset=\"utf-8\"><script src=\"app.js\"></script>"
                  "<script>tamsel.ready({lessonCode: 'L1'});</script>"));
    // Three of the four files it asks for are missing, one each by link, script and image, since
    // the engine loads these in different ways. The page defines no callbacks, and since the
    // lesson is not strict, rows about that do not fail it.
    QVERIFY(write(QStringLiteral("student.html"),
                  "<!DOCTYPE html><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"gone.css\">"
                  "<script src=\"common.js\"></script><script src=\"missing.js\"></script>"
                  "<img src=\"nothing.png\"><script>tamsel.ready({});</script>"));
    // The eval step reads this value back, which shows that the relative address led to the file
    // and that its script ran.
    QVERIFY(write(QStringLiteral("common.js"), "window.common = 'served';"));
    const Run served = run({QStringLiteral("--settings"), settingsFile(1), QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--serve"), folder.path()},
                           QJsonArray{QJsonObject{{"do", "start"}},
                                      QJsonObject{{"do", "waitForReady"}, {"window", "student 1"}},
                                      QJsonObject{{"do", "eval"}, {"window", "student 1"}, {"js", "window.common"}},
                                      QJsonObject{{"do", "expect"}, {"equals", "served"}},
                                      QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"},
                                                  {"call", "file not found"}, {"contains", "nothing.png"}}});
    QVERIFY2(served.status == 0, qPrintable(served.err));
    const QStringList rows = problemRows(served.out);
    for (const auto &[window, address] : {std::pair{"teacher", "tamsel://teacher/app.js"},
                                          std::pair{"student 1", "tamsel://student/quick-join/missing.js"},
                                          std::pair{"student 1", "tamsel://student/quick-join/gone.css"},
                                          std::pair{"student 1", "tamsel://student/quick-join/nothing.png"}}) {
        QVERIFY2(hasRow(rows, QString::fromLatin1(window), QStringLiteral("file not found"),
                        QString::fromLatin1(address) + QStringLiteral(": no such file in the portal")),
                 qPrintable(rows.join(QLatin1Char('\n'))));
    }
    QVERIFY(!served.out.contains(QLatin1String("problem-token")));
}

// A portal of the author's own server whose student page asks for files the server does
// not have: each is named under its window with the status the server gives.
void tst_PageProblems::missingFilesOfTheAuthorsServerAreNamed()
{
    // Only the two pages exist on this server. A relative address replaces the last part of the
    // path, so "gone.css" on the page /student/quick-join/L1 is asked for as
    // /student/quick-join/gone.css. That does not begin with the L1 path and falls through to the
    // 404.
    TestHttpServer portal([](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() == QLatin1String("/teacher"))
            return {200, page("tamsel.ready({lessonCode: 'L1'});")};
        if (address.path().startsWith(QLatin1String("/student/quick-join/L1")))
            return {200, "<!DOCTYPE html><meta charset=\"utf-8\"><link rel=\"stylesheet\" href=\"gone.css\">"
                         "<script src=\"missing.js\"></script><img src=\"nothing.png\">"
                         "<script>window.onSomethingAdded = function () {}; tamsel.ready({});</script>"};
        return {404, "<p>File not found</p>"};
    });
    // Each missing file has a step of its own, so the script cannot end before the rows of all
    // three are in.
    const Run lesson = run({QStringLiteral("--settings"), settingsFile(1), QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--teacher-portal"), portal.base(QStringLiteral("/teacher")),
                            QStringLiteral("--student-portal"), portal.base(QStringLiteral("/student"))},
                           QJsonArray{QJsonObject{{"do", "start"}},
                                      QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"},
                                                  {"call", "file failed"}, {"contains", "nothing.png"}},
                                      QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"},
                                                  {"call", "file failed"}, {"contains", "gone.css"}},
                                      QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "student 1"},
                                                  {"call", "file failed"}, {"contains", "missing.js"}}});
    QVERIFY2(lesson.status == 0, qPrintable(lesson.err));
    const QStringList rows = problemRows(lesson.out);
    for (const auto &[element, file] : {std::pair{"link", "gone.css"}, std::pair{"script", "missing.js"},
                                        std::pair{"img", "nothing.png"}}) {
        // Both values go into one arg() call, which fills the placeholders in a single pass. With
        // two calls a percent sign in the address could be taken for a placeholder.
        const QString row = QStringLiteral("%1 %2 did not load: HTTP 404 Not Found")
                                .arg(QString::fromLatin1(element),
                                     portal.base(QStringLiteral("/student/quick-join/") + QString::fromLatin1(file)));
        QVERIFY2(hasRow(rows, QStringLiteral("student 1"), QStringLiteral("file failed"), row),
                 qPrintable(rows.join(QLatin1Char('\n'))));
    }
    QVERIFY(!lesson.out.contains(QLatin1String("problem-token")));
}

// The author fixes the server and reloads the window: the portal's address is asked for
// again, not the view's error page in its place.
void tst_PageProblems::reloadAsksForAFailedPageAgain()
{
    // Counts requests for the root address alone; other paths are answered before the count.
    int asked = 0;
    TestHttpServer portal([&asked](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() != QLatin1String("/"))
            return {404, QByteArray()};
        // The first request fails and later ones succeed, which plays the author's fix between the
        // load and the reload.
        return ++asked == 1 ? TestHttpServer::Answer{404, "<p>File not found</p>"}
                            : TestHttpServer::Answer{200, page("tamsel.ready({lessonCode: 'L1'});")};
    });
    // The lesson is opened by --start and not by a start step, because that step would fail at the
    // 404 and end the script. The first step waits for the failure to show, so the reload really
    // meets a failed page.
    const Run fixed = run({QStringLiteral("--settings"), settingsFile(0), QStringLiteral("--students"), QStringLiteral("0"),
                           QStringLiteral("--portal"), portal.base(QStringLiteral("/")), QStringLiteral("--start")},
                          QJsonArray{QJsonObject{{"do", "expectTraffic"}, {"crossing", "problem"}, {"window", "teacher"},
                                                 {"call", "load failed"}},
                                     QJsonObject{{"do", "reload"}, {"window", "teacher"}, {"timeout", 5000}}});
    QVERIFY2(fixed.status == 0, qPrintable(fixed.err));
    // At least two and not exactly two, because the dev host may also look at the address itself.
    QVERIFY(asked >= 2);
}

// Student 1 writes to its storage and a cookie; student 2 sees neither. In the next run
// student 1 starts empty, unless its profile is kept under --profile.
void tst_PageProblems::eachWindowIsABrowserOfItsOwn_data()
{
    QTest::addColumn<bool>("kept");

    QTest::newRow("off the record") << false;
    QTest::newRow("kept under --profile") << true;
}

void tst_PageProblems::eachWindowIsABrowserOfItsOwn()
{
    QFETCH(bool, kept);

    // Both runs of the test use this one server, so its port stays the same. Storage belongs to an
    // origin, port included, and a server on a new port would look empty even to a kept profile.
    TestHttpServer portal([](const QUrl &address) -> TestHttpServer::Answer {
        if (address.path() == QLatin1String("/"))
            return {200, page("tamsel.ready({lessonCode: 'L1'});")};
        return {200, page("tamsel.ready({}); window.opened = true;")};
    });
    // Reads both stores in one expression, so that one comparison covers them.
    const QString read = QStringLiteral("[localStorage.getItem('seen'), document.cookie]");
    // A page that has stored nothing sees null from getItem and an empty string from
    // document.cookie. The two are not the same in JSON, so the expected array needs both forms.
    const QJsonArray nothing{QJsonValue::Null, ""};
    const QJsonArray written{"yes", "seen=yes"};
    // Builds the script for the first or the second run. It captures by reference, which holds
    // because it is called only within this function.
    const auto steps = [&](bool first) {
        QJsonArray list{
            QJsonObject{{"do", "start"}},
            QJsonObject{{"do", "waitFor"}, {"window", "student 1"}, {"js", "window.opened === true"}},
            QJsonObject{{"do", "waitFor"}, {"window", "student 2"}, {"js", "window.opened === true"}},
        };
        // The kept profile's storage and cookies are read from disk as the engine starts, each
        // on its own: the page waits until both are there, rather than reading them once at a
        // moment that may come first.
        if (!first && kept)
            list.append(QJsonObject{{"do", "waitFor"}, {"window", "student 1"},
                                    {"js", "localStorage.getItem('seen') === 'yes' && document.cookie === 'seen=yes'"}});
        list.append(QJsonObject{{"do", "eval"}, {"window", "student 1"}, {"js", read}});
        // Empty in the first run, and in the second unless the profile was kept. Only the second
        // run with --profile expects the array ["yes", "seen=yes"].
        list.append(QJsonObject{{"do", "expect"}, {"equals", first || !kept ? nothing : written}});
        if (first) {
            // max-age gives the cookie a lifetime. Without it the cookie would belong to the
            // session only and need not be there in the next run, even with a kept profile.
            list.append(QJsonObject{{"do", "eval"}, {"window", "student 1"},
                                    {"js", "localStorage.setItem('seen', 'yes'); document.cookie = 'seen=yes; max-age=3600'; " + read}});
            list.append(QJsonObject{{"do", "expect"}, {"equals", written}});
            // The page's own reads may come from its document's copies while the writes are
            // still on their way to the browser, which the run's end could overtake. A new
            // document reads them from the browser: once it sees both, they are the browser's.
            list.append(QJsonObject{{"do", "reload"}, {"window", "student 1"}});
            list.append(QJsonObject{{"do", "waitFor"}, {"window", "student 1"},
                                    {"js", "localStorage.getItem('seen') === 'yes' && document.cookie === 'seen=yes'"}});
        }
        // Student 2 loads its page from the same origin as student 1, so in one shared browser it
        // would see the values just written.
        list.append(QJsonObject{{"do", "eval"}, {"window", "student 2"}, {"js", read}});
        list.append(QJsonObject{{"do", "expect"}, {"equals", nothing}});
        return list;
    };
    // Lives across both runs, so the second finds what the first has left there.
    QTemporaryDir profiles;
    QStringList arguments{QStringLiteral("--settings"), settingsFile(2), QStringLiteral("--portal"), portal.base(QStringLiteral("/"))};
    if (kept)
        arguments += QStringList{QStringLiteral("--profile"), profiles.path()};
    const Run first = run(arguments, steps(true));
    QVERIFY2(first.status == 0, qPrintable(first.err));
    const Run second = run(arguments, steps(false));
    QVERIFY2(second.status == 0, qPrintable(second.err));
    // One folder for each window, in the order of their names, which is how entryList sorts by
    // default. In the other row the directory was not handed to the dev host and has to stay
    // empty.
    QCOMPARE(QDir(profiles.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             kept ? QStringList({"student-1", "student-2", "teacher"}) : QStringList());
}

void tst_PageProblems::selfSignedLoopbackPortal_data()
{
    QTest::addColumn<bool>("allowed");

    QTest::newRow("refused") << false;
    QTest::newRow("with --allow-insecure-localhost") << true;
}

// The same portal and certificate are used for both table rows, and only the option differs, so it
// alone decides whether the page opens.
void tst_PageProblems::selfSignedLoopbackPortal()
{
    QFETCH(bool, allowed);

    const QString certificate = m_dir.filePath(QStringLiteral("portal.pem"));
    const QString key = m_dir.filePath(QStringLiteral("portal.key"));
    // Making a key takes time, so the first row creates the pair in the shared directory and the
    // second uses it again.
    if (!QFile::exists(certificate)) {
        QProcess openssl;
        // -x509 makes a certificate signed by its own key, which no authority vouches for, and
        // -nodes leaves the key without a passphrase, so it can be read below without one. The
        // test needs the openssl program on the path.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), certificate});
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
    }
    QFile certificateFile(certificate);
    QFile keyFile(key);
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

    TestHttpServer portal([](const QUrl &) { return TestHttpServer::Answer{200, page("tamsel.ready({lessonCode: 'L1'});")}; });
    // Both are read from their files here, in PEM form, which is the default of these classes. The
    // key's algorithm must be named, and it matches the rsa:2048 asked for above.
    portal.setCertificate(QSslCertificate(&certificateFile), QSslKey(&keyFile, QSsl::Rsa));
    QStringList arguments{QStringLiteral("--settings"), settingsFile(0), QStringLiteral("--students"), QStringLiteral("0"),
                          QStringLiteral("--portal"), portal.base(QStringLiteral("/"))};
    if (allowed)
        arguments.append(QStringLiteral("--allow-insecure-localhost"));
    // Here a refusal has to end the lesson with a failure, and the short timeout keeps the row
    // brief even if the step waits its whole time.
    const Run opened = run(arguments, QJsonArray{QJsonObject{{"do", "start"}, {"timeout", 3000}}});
    QCOMPARE(opened.status, allowed ? 0 : 1);
    // The reason is checked along with the status, so a page that failed to open for another cause
    // does not count as a refused certificate.
    QCOMPARE(opened.err.contains(QLatin1String("The certificate was refused")), !allowed);
}

// The windows belong to the dev host's process. This one needs only an event loop, for its servers
// and its QProcess, so it runs without a display of its own.
QTEST_GUILESS_MAIN(tst_PageProblems)
#include "tst_pageproblems.moc"
