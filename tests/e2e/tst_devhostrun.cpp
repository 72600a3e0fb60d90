// The dev host program as a portal author runs it, under the test's X server: the demo
// lesson from its script, a recording played back, and a lesson on a rough network.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int RunMsecs = 60000;

struct Run
{
    int status = -1;
    QString out;
    QStringList errors;
};

// Lines a good run may write to stderr: the engine's word that its sandbox is off,
// which it says only to root.
bool isRootNotice(const QString &line)
{
    return line == QLatin1String("Sandboxing disabled by user.")
           || line.startsWith(QLatin1String("PluginWebView: running as root"));
}

// Each student page's calls from a recording, "call payload" a line, by window: the
// windows load side by side, so only each one's own order is the lesson's.
QMap<QString, QStringList> pageCalls(const QString &path)
{
    QMap<QString, QStringList> calls;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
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

} // namespace

class tst_DevHostRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoLessonRunsQuietly();
    void replayGivesEachPageTheRecordedCalls();
    void chaoticLessonOnARoughNetwork();
    void replayFailsWhenItsPagesNeverLoad();

private:
    Run run(const QStringList &arguments);

    QTemporaryDir m_dir;
};

void tst_DevHostRun::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(TAMSEL_DEVHOST_PATH)));
}

Run tst_DevHostRun::run(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH),
                  QStringList{QStringLiteral("--settings"), QStringLiteral(TAMSEL_CLASSROOM_SETTINGS),
                              QStringLiteral("--quit-after")}
                      + arguments);
    Run result;
    if (!process.waitForFinished(RunMsecs)) {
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
