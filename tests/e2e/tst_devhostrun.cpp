// The dev host program as a portal author runs it, under the test's X server: the demo
// lesson from its script, a recording played back, and a lesson on a rough network.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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

} // namespace

class tst_DevHostRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoLessonRunsQuietly();
    void replayGivesEachPageTheRecordedCalls();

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

QTEST_GUILESS_MAIN(tst_DevHostRun)
#include "tst_devhostrun.moc"
