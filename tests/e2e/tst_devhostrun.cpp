// The dev host program as a portal author runs it, under the test's X server: the demo
// lesson from its script, a recording played back, a lesson on a rough network, and the
// files and port it opens.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int RunMsecs = 60000;

struct Run
{
    int status = -1;
    QString out;
    QStringList errors;
    bool listened = false; // the probed port took a connection while the host ran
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

bool takesConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(100);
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
        result.listened = !finished && takesConnections(with.probedPort);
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
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("listens");

    QTest::newRow("the variable inherited") << true << false << false;
    QTest::newRow("--remote-debugging-port") << false << true << true;
}

// QTWEBENGINE_REMOTE_DEBUGGING left in the environment by whatever started the host
// would serve every page, token and all, to anyone who connects.
void tst_DevHostRun::debuggingPortOnlyWhenAsked()
{
    QFETCH(bool, inherited);
    QFETCH(bool, asked);
    QFETCH(bool, listens);

    RunWith with;
    with.probedPort = freePort();
    QVERIFY(with.probedPort != 0);
    const QString port = QString::number(with.probedPort);
    if (inherited)
        with.environment.insert(QStringLiteral("QTWEBENGINE_REMOTE_DEBUGGING"), QStringLiteral("127.0.0.1:") + port);
    QStringList arguments{QStringLiteral("--script"), m_dir.filePath(QStringLiteral("brief.json"))};
    if (asked)
        arguments << QStringLiteral("--remote-debugging-port") << port;
    const Run lesson = run(arguments, with);
    QCOMPARE(lesson.status, 0);
    QCOMPARE(lesson.listened, listens);
}

QTEST_GUILESS_MAIN(tst_DevHostRun)
#include "tst_devhostrun.moc"
