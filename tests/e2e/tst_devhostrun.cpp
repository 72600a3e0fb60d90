// The dev host program as a portal author runs it, under the test's X server: the demo
// lesson from its script, a recording played back, a lesson on a rough network, the
// files and port it opens, and a portal folder served with a report for CI.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int RunMsecs = 60000;

struct Run
{
    int status = -1;
    QString out;
    QStringList errors;
    bool listened = false; // the probed port served the DevTools protocol while the host ran
};

// What a run is given besides its arguments.
struct RunWith
{
    QMap<QString, QString> environment;
    quint16 probedPort = 0;
};

// A lesson that opens the teacher's page, and so starts the engine, and then gives a
// probe time to find what the engine serves.
const char *const BriefLesson = R"({"steps":[{"do":"start"},{"do":"wait","ms":1500}]})";

// What the test leaves at a path before the dev host is given it.
enum class Planted { LinkToAFile, LinkToNowhere, AnotherUsersFile, LargeFile };

// The user and group "nobody" on Debian.
constexpr uid_t NobodyId = 65534;

const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// Whether the port answers as the DevTools protocol does, not only takes a connection.
bool servesDevTools(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(100))
        return false;
    socket.write("GET /json/version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer.contains("\"Browser\"");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lines a good run may write to stderr: the engine's word that its sandbox is off,
// which it says only to root.
bool isRootNotice(const QString &line)
{
    return line == QLatin1String("Sandboxing disabled by user.")
           || line.startsWith(QLatin1String("PluginWebView: running as root"));
}

// A recording's lines, in order; none when it cannot be read.
QVector<QJsonObject> recordedLines(const QString &path)
{
    QVector<QJsonObject> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd())
        lines.append(QJsonDocument::fromJson(file.readLine()).object());
    return lines;
}

// Each student page's calls from a recording, "call payload" a line, by window: the
// windows load side by side, so only each one's own order is the lesson's.
QMap<QString, QStringList> pageCalls(const QString &path)
{
    QMap<QString, QStringList> calls;
    for (const QJsonObject &line : recordedLines(path)) {
        const QString window = line.value(QStringLiteral("window")).toString();
        if (line.value(QStringLiteral("crossing")).toString() == QLatin1String("plugin-to-page")
            && window.startsWith(QLatin1String("student ")))
            calls[window].append(line.value(QStringLiteral("call")).toString() + QLatin1Char(' ')
                                 + line.value(QStringLiteral("payload")).toString());
    }
    return calls;
}

void append(QJsonArray &items, const QJsonValue &more)
{
    for (const QJsonValue &item : more.toArray())
        items.append(item);
}

// For each student window, from a recording: the items the host delivered since the last
// add it gave, in delivery order, and the items the plugin handed the page since the
// page's last opening call.
struct Lessons
{
    QMap<QString, QJsonArray> delivered;
    QMap<QString, QJsonArray> handed;
    QSet<QString> clientCalls;
};

Lessons lessons(const QString &path)
{
    Lessons found;
    for (const QJsonObject &line : recordedLines(path)) {
        const QString window = line.value(QStringLiteral("window")).toString();
        const QString crossing = line.value(QStringLiteral("crossing")).toString();
        const QString call = line.value(QStringLiteral("call")).toString();
        const QString payload = line.value(QStringLiteral("payload")).toString();
        if (crossing == QLatin1String("client"))
            found.clientCalls.insert(call);
        if (!window.startsWith(QLatin1String("student ")))
            continue;
        const QJsonObject message = QJsonDocument::fromJson(payload.toUtf8()).object();
        if (crossing == QLatin1String("host-to-plugin") && call == QLatin1String("recvData")) {
            QJsonArray &items = found.delivered[window];
            if (message.value(QStringLiteral("type")).toString() == QLatin1String("add"))
                items = QJsonArray();
            else
                append(items, message.value(QStringLiteral("data")).toObject().value(QStringLiteral("items")));
        } else if (crossing == QLatin1String("plugin-to-page")) {
            QJsonArray &items = found.handed[window];
            if (call == QLatin1String("onSomethingAdded"))
                items = QJsonArray();
            else if (call == QLatin1String("onSomethingChanged"))
                append(items, message.value(QStringLiteral("items")));
        }
    }
    return found;
}

// The lesson codes of the teacher page's ready reports in a recording, in order.
QStringList teacherCodes(const QString &path)
{
    QStringList codes;
    for (const QJsonObject &line : recordedLines(path)) {
        if (line.value(QStringLiteral("crossing")).toString() == QLatin1String("page-to-plugin")
            && line.value(QStringLiteral("window")).toString() == QLatin1String("teacher")
            && line.value(QStringLiteral("call")).toString() == QLatin1String("ready"))
            codes.append(QJsonDocument::fromJson(line.value(QStringLiteral("payload")).toString().toUtf8())
                             .object().value(QStringLiteral("lessonCode")).toString());
    }
    return codes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A report's test cases, "name" or "name: failure text" each, read back as a CI system
// reads them; the suite's counts must agree with them.
QStringList reportCases(const QString &path)
{
    QStringList cases;
    QXmlStreamReader xml(readFile(path));
    int tests = -1;
    int failures = -1;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("testsuites"))
            continue;
        if (xml.name() != QLatin1String("testsuite"))
            return {QStringLiteral("unexpected element ") + xml.name().toString()};
        tests = xml.attributes().value(QStringLiteral("tests")).toInt();
        failures = xml.attributes().value(QStringLiteral("failures")).toInt();
        const int skips = xml.attributes().value(QStringLiteral("skipped")).toInt();
        int failed = 0;
        int skipped = 0;
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("testcase")) {
                xml.skipCurrentElement();
                continue;
            }
            QString text = xml.attributes().value(QStringLiteral("name")).toString();
            bool timed = false;
            xml.attributes().value(QStringLiteral("time")).toDouble(&timed);
            if (!timed)
                text += QStringLiteral(" (no time)");
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("failure")) {
                    ++failed;
                    text += QStringLiteral(": ") + xml.readElementText();
                } else if (xml.name() == QLatin1String("skipped")) {
                    ++skipped;
                    text += QStringLiteral(" (skipped)");
                    xml.skipCurrentElement();
                } else {
                    xml.skipCurrentElement();
                }
            }
            cases.append(text);
        }
        if (tests != cases.size() || failures != failed || skips != skipped)
            cases.append(QStringLiteral("counts %1/%2 for %3 cases, %4 failed").arg(tests).arg(failures).arg(cases.size()).arg(failed));
    }
    if (xml.hasError())
        cases.append(QStringLiteral("XML error: ") + xml.errorString());
    return cases;
}

// "step N: action" for every step of a script.
QStringList stepNames(const QString &path)
{
    QStringList names;
    const QJsonArray steps = QJsonDocument::fromJson(readFile(path)).object().value(QStringLiteral("steps")).toArray();
    for (int i = 0; i < steps.size(); ++i)
        names.append(QStringLiteral("step %1: %2").arg(i + 1).arg(steps.at(i).toObject().value(QStringLiteral("do")).toString()));
    return names;
}

} // namespace

Q_DECLARE_METATYPE(Planted)

class tst_DevHostRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoLessonRunsQuietly();
    void replayGivesEachPageTheRecordedCalls();
    void chaoticLessonOnARoughNetwork();
    void teacherPageReloadsMidLesson();
    void recordingIsTheOwnersAlone_data();
    void recordingIsTheOwnersAlone();
    void refusesFilesItCannotUse_data();
    void refusesFilesItCannotUse();
    void debuggingPortOnlyWhenAsked_data();
    void debuggingPortOnlyWhenAsked();
    void servedPortalPlaysTheReadmeLesson();
    void reportNamesTheFailingStep();
    void readmeReportIsTheRealOne();
    void servedFolderAsAnOrigin();
    void replayFailsWhenItsPagesNeverLoad();

private:
    Run run(const QStringList &arguments, const RunWith &with = RunWith());

    QTemporaryDir m_dir;
};

void tst_DevHostRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(TAMSEL_DEVHOST_PATH)));
    QVERIFY(write(m_dir.filePath(QStringLiteral("brief.json")), BriefLesson));
}

Run tst_DevHostRun::run(const QStringList &arguments, const RunWith &with)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    for (auto it = with.environment.cbegin(); it != with.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH),
                  QStringList{QStringLiteral("--settings"), QStringLiteral(TAMSEL_CLASSROOM_SETTINGS),
                              QStringLiteral("--quit-after")}
                      + arguments);
    Run result;
    QDeadlineTimer deadline(RunMsecs);
    bool finished = false;
    while (with.probedPort != 0 && !result.listened && !deadline.hasExpired() && !finished) {
        finished = process.waitForFinished(50);
        result.listened = !finished && servesDevTools(with.probedPort);
    }
    if (!finished && !process.waitForFinished(int(deadline.remainingTime()))) {
        process.kill();
        process.waitForFinished();
        result.errors.append(QStringLiteral("the dev host did not finish"));
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!isRootNotice(line))
            result.errors.append(line);
    }
    return result;
}

void tst_DevHostRun::demoLessonRunsQuietly()
{
    const Run demo = run({QStringLiteral("--students"), QStringLiteral("2"), QStringLiteral("--script"),
                          QStringLiteral(TAMSEL_DEMO_LESSON)});
    QCOMPARE(demo.errors, QStringList());
    QCOMPARE(demo.status, 0);
    QVERIFY2(demo.out.endsWith(QLatin1String("the lesson script ran to its end\n")), qPrintable(demo.out));
}

void tst_DevHostRun::replayGivesEachPageTheRecordedCalls()
{
    const QString recorded = m_dir.filePath(QStringLiteral("lesson.jsonl"));
    const QString replayed = m_dir.filePath(QStringLiteral("replayed.jsonl"));
    const Run lesson = run({QStringLiteral("--script"), QStringLiteral(TAMSEL_DEMO_LESSON),
                            QStringLiteral("--record"), recorded});
    QCOMPARE(lesson.status, 0);
    // At the recorded pace: faster, the windows would close before their pages load.
    const Run replay = run({QStringLiteral("--replay"), recorded, QStringLiteral("--record"), replayed});
    QCOMPARE(replay.errors, QStringList());
    QCOMPARE(replay.status, 0);
    QVERIFY2(replay.out.endsWith(QLatin1String("played back 8 deliveries\n")), qPrintable(replay.out));

    const QMap<QString, QStringList> expected = pageCalls(recorded);
    QCOMPARE(expected.keys(), QStringList({QStringLiteral("student 1"), QStringLiteral("student 2")}));
    QCOMPARE(expected.value(QStringLiteral("student 1")).size(), 4);
    QCOMPARE(pageCalls(replayed), expected);

    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains(TAMSEL_CLASSROOM_TOKEN));
    QVERIFY(text.contains(R"(\"token\":\"***\")"));
}

// Delay, jitter and reordering on every link, one slow link, pages reloading and the
// lesson delivered again at moments drawn from a fixed seed: the script's own
// waitForStudents reads from each page that it holds every item once, in the order its
// client delivered them, and the recording shows the plugin handed them so.
void tst_DevHostRun::chaoticLessonOnARoughNetwork()
{
    const QString recorded = m_dir.filePath(QStringLiteral("chaos.jsonl"));
    const Run lesson = run({QStringLiteral("--script"), QStringLiteral(TAMSEL_CHAOS_LESSON), QStringLiteral("--record"),
                            recorded, QStringLiteral("--chaos"), QStringLiteral("9")});
    QVERIFY2(lesson.errors.isEmpty(), qPrintable(lesson.errors.join(QLatin1Char('\n'))));
    QCOMPARE(lesson.status, 0);

    const Lessons found = lessons(recorded);
    QCOMPARE(found.delivered.keys(), QStringList({QStringLiteral("student 1"), QStringLiteral("student 2")}));
    for (const QString &window : found.delivered.keys()) {
        QCOMPARE(found.delivered.value(window).size(), 7);
        QCOMPARE(QJsonDocument(found.handed.value(window)).toJson(QJsonDocument::Compact),
                 QJsonDocument(found.delivered.value(window)).toJson(QJsonDocument::Compact));
    }
    QVERIFY(found.clientCalls.contains(QStringLiteral("held")));
    QVERIFY(found.clientCalls.contains(QStringLiteral("reload")));
    QVERIFY(found.clientCalls.contains(QStringLiteral("redeliver")));
}

// The demo teacher page reloads after two versions and two answers: the script reads that
// it shows both versions and both answers again, that the students were given the question
// again, and that an answer after the reload still counts. The lesson keeps its code.
void tst_DevHostRun::teacherPageReloadsMidLesson()
{
    const QString recorded = m_dir.filePath(QStringLiteral("teacher-reload.jsonl"));
    const Run lesson = run({QStringLiteral("--students"), QStringLiteral("2"), QStringLiteral("--script"),
                            QStringLiteral(TAMSEL_TEACHER_RELOAD_LESSON), QStringLiteral("--record"), recorded});
    QVERIFY2(lesson.errors.isEmpty(), qPrintable(lesson.errors.join(QLatin1Char('\n'))));
    QCOMPARE(lesson.status, 0);

    const QStringList codes = teacherCodes(recorded);
    QCOMPARE(codes.size(), 2);
    QVERIFY(!codes.first().isEmpty());
    QCOMPARE(codes.last(), codes.first());
}

void tst_DevHostRun::recordingIsTheOwnersAlone_data()
{
    QTest::addColumn<QByteArray>("before");

    QTest::newRow("a new file") << QByteArray();
    QTest::newRow("a file of ours that everyone could read") << QByteArrayLiteral("an older recording\n");
}

void tst_DevHostRun::recordingIsTheOwnersAlone()
{
    QFETCH(QByteArray, before);

    const QString recorded = m_dir.filePath(QStringLiteral("owner.jsonl"));
    QFile::remove(recorded);
    if (!before.isEmpty()) {
        QVERIFY(write(recorded, before));
        QVERIFY(QFile::setPermissions(recorded, OwnerOnly | QFile::ReadGroup | QFile::ReadOther));
    }
    const Run lesson = run({QStringLiteral("--script"), m_dir.filePath(QStringLiteral("brief.json")),
                            QStringLiteral("--record"), recorded});
    QCOMPARE(lesson.errors, QStringList());
    QCOMPARE(lesson.status, 0);
    QCOMPARE(QFileInfo(recorded).permissions(), OwnerOnly);
    const QByteArray text = contents(recorded);
    QVERIFY2(text.startsWith(R"({"call":"init","crossing":"host-to-plugin")"), text.left(200).constData());
}

void tst_DevHostRun::refusesFilesItCannotUse_data()
{
    QTest::addColumn<Planted>("planted");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("error");

    const QString link = QStringLiteral(": a symbolic link; give the path of the file itself");
    QTest::newRow("a recording through a planted link") << Planted::LinkToAFile << "--record" << link;
    QTest::newRow("a recording through a link to nowhere") << Planted::LinkToNowhere << "--record" << link;
    QTest::newRow("a recording over another user's file")
        << Planted::AnotherUsersFile << "--record" << QStringLiteral(": belongs to another user");
    QTest::newRow("a replay of 300 MB")
        << Planted::LargeFile << "--replay" << QStringLiteral(": larger than 64 MiB, the most a replay reads");
}

// Refused with one line and status 2 before any window opens; what was planted is left
// as it was, and a link's target is not made.
void tst_DevHostRun::refusesFilesItCannotUse()
{
    QFETCH(Planted, planted);
    QFETCH(QString, option);
    QFETCH(QString, error);

    const QString path = m_dir.filePath(QStringLiteral("planted.jsonl"));
    const QString target = m_dir.filePath(QStringLiteral("protected"));
    const QByteArray kept = QByteArrayLiteral("someone else's file\n");
    QFile::remove(path);
    QFile::remove(target);
    switch (planted) {
    case Planted::LinkToAFile:
        QVERIFY(write(target, kept));
        QVERIFY(QFile::link(target, path));
        break;
    case Planted::LinkToNowhere:
        QVERIFY(QFile::link(target, path));
        break;
    case Planted::AnotherUsersFile:
        // Only root can give a file away.
        if (::geteuid() != 0)
            QSKIP("needs root to make a file of another user's");
        QVERIFY(write(path, kept));
        QCOMPARE(::chown(QFile::encodeName(path).constData(), NobodyId, NobodyId), 0);
        break;
    case Planted::LargeFile: {
        // Sparse: its size alone is what is refused.
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(300 * 1000 * 1000));
        break;
    }
    }
    QStringList arguments{option, path};
    // With a script to record, so that nothing but the file stands in the way.
    if (option == QLatin1String("--record"))
        arguments << QStringLiteral("--script") << m_dir.filePath(QStringLiteral("brief.json"));
    const Run refused = run(arguments);
    QCOMPARE(refused.errors, QStringList{QStringLiteral("tamsel-devhost: ") + path + error});
    QCOMPARE(refused.status, 2);
    if (planted == Planted::LinkToAFile)
        QCOMPARE(contents(target), kept);
    if (planted == Planted::LinkToNowhere)
        QVERIFY(!QFile::exists(target));
    if (planted == Planted::AnotherUsersFile)
        QCOMPARE(contents(path), kept);
}

void tst_DevHostRun::debuggingPortOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("inherited");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("listens");

    QTest::newRow("the variable inherited") << true << QString() << false;
    // The engine reads the switch from the arguments itself, where the spaced form was an empty port.
    QTest::newRow("--remote-debugging-port PORT") << false << "spaced" << true;
    QTest::newRow("--remote-debugging-port=PORT") << false << "joined" << true;
}

// QTWEBENGINE_REMOTE_DEBUGGING left in the environment by whatever started the host
// would serve every page, token and all, to anyone who connects.
void tst_DevHostRun::debuggingPortOnlyWhenAsked()
{
    QFETCH(bool, inherited);
    QFETCH(QString, asked);
    QFETCH(bool, listens);

    RunWith with;
    with.probedPort = freePort();
    QVERIFY(with.probedPort != 0);
    const QString port = QString::number(with.probedPort);
    if (inherited)
        with.environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:") + port);
    QStringList arguments{QStringLiteral("--script"), m_dir.filePath(QStringLiteral("brief.json"))};
    if (asked == QLatin1String("spaced"))
        arguments << QStringLiteral("--remote-debugging-port") << port;
    else if (!asked.isEmpty())
        arguments << QStringLiteral("--remote-debugging-port=") + port;
    const Run lesson = run(arguments, with);
    QCOMPARE(lesson.status, 0);
    QCOMPARE(lesson.listened, listens);
}

// The README's two-file portal, served from its folder, through the README's lesson,
// with the report a CI job reads.
void tst_DevHostRun::servedPortalPlaysTheReadmeLesson()
{
    const QString folder = QStringLiteral(TAMSEL_SERVED_PORTAL);
    const QString lesson = QStringLiteral(TAMSEL_SERVE_LESSON);
    const QByteArray readme = readFile(QStringLiteral(TAMSEL_README));
    for (const QString &path : {folder + QStringLiteral("/teacher.html"), folder + QStringLiteral("/student.html"), lesson}) {
        const QByteArray text = readFile(path);
        QVERIFY2(!text.isEmpty() && readme.contains(text), qPrintable(path + QStringLiteral(" is not in the README as it is")));
    }
    const QString report = m_dir.filePath(QStringLiteral("served.xml"));
    const Run served = run({QStringLiteral("--serve"), folder, QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--script"), lesson, QStringLiteral("--report"), report});
    QCOMPARE(served.errors, QStringList());
    QCOMPARE(served.status, 0);
    QCOMPARE(reportCases(report), stepNames(lesson));
}

// A failing step ends the run with status 1, and the report holds the steps that ran, the
// failing one with its message, escaped as XML needs.
void tst_DevHostRun::reportNamesTheFailingStep()
{
    const QString script = m_dir.filePath(QStringLiteral("failing.json"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps":[{"do":"start"},{"do":"waitForReady","window":"teacher"},)"
               R"s({"do":"fill","window":"teacher","selector":"h1:not([title=\"<&>\"])","text":"x"},)s"
               R"({"do":"click","window":"teacher","selector":"#end"}]})");
    file.close();
    const QString report = m_dir.filePath(QStringLiteral("failing.xml"));
    const Run failing = run({QStringLiteral("--serve"), QStringLiteral(TAMSEL_SERVED_PORTAL), QStringLiteral("--students"),
                             QStringLiteral("0"), QStringLiteral("--script"), script, QStringLiteral("--report"), report});
    const QString failure = QStringLiteral(R"s(step 3 (fill): "h1:not([title="<&>"])" in teacher is a <h1>, which takes no text)s");
    QCOMPARE(failing.errors, QStringList{QStringLiteral("tamsel-devhost: ") + failure});
    QCOMPARE(failing.status, 1);
    QCOMPARE(reportCases(report), QStringList({QStringLiteral("step 1: start"), QStringLiteral("step 2: waitForReady"),
                                               QStringLiteral("step 3: fill: ") + failure,
                                               QStringLiteral("step 4: click (skipped)")}));
}

// The README's report is the real one: the same elements, attributes and failure, its
// times and its traffic aside.
void tst_DevHostRun::readmeReportIsTheRealOne()
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(TAMSEL_README)));
    const auto block = [&readme](const QString &after, const QString &fence) {
        const int from = readme.indexOf(fence + QLatin1Char('\n'), readme.indexOf(after)) + fence.size() + 1;
        return readme.mid(from, readme.indexOf(QLatin1String("\n```"), from) - from + 1);
    };
    const QString script = block(QStringLiteral("`heading.json`, whose third step"), QStringLiteral("```json"));
    const QString sample = block(QStringLiteral("heading.xml` writes:"), QStringLiteral("```xml"));
    QVERIFY(script.contains(QLatin1String("\"steps\"")) && sample.contains(QLatin1String("<testsuites")));
    const QString lesson = m_dir.filePath(QStringLiteral("heading.json"));
    QVERIFY(write(lesson, script.toUtf8()));
    const QString report = m_dir.filePath(QStringLiteral("heading.xml"));
    const Run failing = run({QStringLiteral("--serve"), QStringLiteral(TAMSEL_SERVED_PORTAL), QStringLiteral("--students"),
                             QStringLiteral("0"), QStringLiteral("--script"), lesson, QStringLiteral("--report"), report});
    QCOMPARE(failing.status, 1);
    const auto shape = [](QString xml) {
        static const QRegularExpression times(QStringLiteral("time=\"[0-9.]+\""));
        static const QRegularExpression output(QStringLiteral("<system-out>[^<]*</system-out>"));
        return xml.replace(times, QStringLiteral("time=\"\"")).replace(output, QStringLiteral("<system-out/>"));
    };
    QCOMPARE(shape(QString::fromUtf8(readFile(report))), shape(sample));
}

// What a portal finds in its origin under --serve, as the README tells it: its own
// origin for each side, a secure context with storage, its own files by path (through
// XMLHttpRequest), and nothing a link leads to outside the folder.
void tst_DevHostRun::servedFolderAsAnOrigin()
{
    const QString folder = m_dir.filePath(QStringLiteral("portal"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/data")));
    for (const char *page : {"teacher.html", "student.html"})
        QVERIFY(QFile::copy(QStringLiteral(TAMSEL_SERVED_PORTAL "/") + QLatin1String(page), folder + QLatin1Char('/') + QLatin1String(page)));
    QFile data(folder + QStringLiteral("/data/poll.json"));
    QFile outside(m_dir.filePath(QStringLiteral("outside.txt")));
    QVERIFY(data.open(QIODevice::WriteOnly) && data.write(R"({"poll":1})") > 0);
    QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write("not the portal's") > 0);
    data.close();
    outside.close();
    QVERIFY(QFile::link(outside.fileName(), folder + QStringLiteral("/outside.txt")));

    const QString get = QStringLiteral("new Promise(function (done) { var x = new XMLHttpRequest(); x.open('GET', '%1'); "
                                       "x.onload = function () { done(x.status + ' ' + x.responseText); }; "
                                       "x.onerror = function () { done('refused'); }; x.send(); })");
    // Right after waitForReady the student's page is the portal's, not the blank one before it.
    QJsonArray steps{QJsonObject{{"do", "start"}}, QJsonObject{{"do", "waitForReady"}, {"window", "student 1"}},
                     QJsonObject{{"do", "eval"}, {"window", "1"}, {"js", "[location.origin, location.pathname]"}},
                     QJsonObject{{"do", "expect"}, {"equals", QJsonArray{"tamsel://student", "/quick-join/POLL1"}}}};
    const QVector<QPair<QString, QJsonValue>> checks{
        {QStringLiteral("[location.origin, window.isSecureContext]"), QJsonArray{"tamsel://teacher", true}},
        {QStringLiteral("localStorage.setItem('k', 'v'); localStorage.getItem('k')"), QStringLiteral("v")},
        {QStringLiteral("document.cookie = 'k=v'; document.cookie"), QStringLiteral("")},
        {get.arg(QStringLiteral("data/poll.json")), QStringLiteral(R"(200 {"poll":1})")},
        {get.arg(QStringLiteral("outside.txt")), QStringLiteral("refused")},
        {get.arg(QStringLiteral("/data/../../outside.txt")), QStringLiteral("refused")},
        {get.arg(QStringLiteral("tamsel://student/data/poll.json")), QStringLiteral("refused")},
    };
    for (const auto &check : checks) {
        steps.append(QJsonObject{{"do", "eval"}, {"window", "teacher"}, {"js", check.first}});
        steps.append(QJsonObject{{"do", "expect"}, {"equals", check.second}});
    }
    const QString script = m_dir.filePath(QStringLiteral("origin.json"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"steps", steps}}).toJson());
    file.close();

    const Run served = run({QStringLiteral("--serve"), folder, QStringLiteral("--students"), QStringLiteral("1"),
                            QStringLiteral("--script"), script});
    // The engine's console line for the request to the other side's origin.
    const QStringList blocked = served.errors.filter(QStringLiteral("blocked by CORS policy"));
    QVERIFY2(blocked.size() == 1 && served.errors.size() == 1, qPrintable(served.errors.join(QLatin1Char('\n'))));
    QCOMPARE(served.status, 0);
}

// The recorded lesson played back to a portal that is not there: no student page ever
// reports ready, and the replay says so and fails.
void tst_DevHostRun::replayFailsWhenItsPagesNeverLoad()
{
    const QString recorded = m_dir.filePath(QStringLiteral("unplayable.jsonl"));
    QCOMPARE(run({QStringLiteral("--script"), QStringLiteral(TAMSEL_DEMO_LESSON), QStringLiteral("--record"), recorded}).status,
             0);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString portal = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();

    const Run replay = run({QStringLiteral("--replay"), recorded, QStringLiteral("--portal"), portal,
                            QStringLiteral("--replay-speed"), QStringLiteral("4")});
    QCOMPARE(replay.status, 1);
    const QString failed = replay.errors.value(replay.errors.size() - 1);
    QVERIFY2(failed.startsWith(QLatin1String("tamsel-devhost: played back 8 deliveries; student 1's page never reported ready (")),
             qPrintable(replay.errors.join(QLatin1Char('\n'))));
    QVERIFY2(failed.contains(QLatin1String("; student 2's page never reported ready (")), qPrintable(failed));
    QVERIFY2(failed.contains(QLatin1String("Connection refused")), qPrintable(failed));
}

QTEST_GUILESS_MAIN(tst_DevHostRun)
#include "tst_devhostrun.moc"
