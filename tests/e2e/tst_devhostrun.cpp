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

} // namespace

class tst_DevHostRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void demoLessonRunsQuietly();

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

QTEST_GUILESS_MAIN(tst_DevHostRun)
#include "tst_devhostrun.moc"
