// The dev host's refusals as a portal's CI meets them: the real program, without a
// display, each bad option or file answered with its one line and status 2, and --help
// with its usage and status 0. Nothing here may need, or wait for, a window.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_DevHostCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void helpNeedsNoDisplay();

private:
    struct Run
    {
        QProcess::ExitStatus exit = QProcess::CrashExit;
        int status = -1;
        QString out;
        QStringList errors;
    };
    Run run(const QStringList &arguments);
    QString write(const QString &name, const QByteArray &content);

    QTemporaryDir m_dir;
};

void tst_DevHostCli::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(TAMSEL_DEVHOST_PATH)));
}

QString tst_DevHostCli::write(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

tst_DevHostCli::Run tst_DevHostCli::run(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(display));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH), arguments);
    Run result;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        result.errors.append(QStringLiteral("the dev host did not finish"));
        return result;
    }
    result.exit = process.exitStatus();
    result.status = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void tst_DevHostCli::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Written to DIR/settings.json and given with --settings, when not empty.
    QTest::addColumn<QByteArray>("settings");
    // DIR stands for the test's folder.
    QTest::addColumn<QStringList>("errors");

    const QString missingModule = QStringLiteral("DIR/no-such-module.so");
    const QStringList moduleFails{QStringLiteral("--module"), missingModule};
    const QString moduleLine = QStringLiteral("tamsel-devhost: DIR/no-such-module.so: no such file");

    QTest::newRow("unknown option") << QStringList{"--teachers"} << QByteArray()
                                    << QStringList{"tamsel-devhost: Unknown option 'teachers'."};
    QTest::newRow("Qt's name for an option of ours")
        << QStringList{"--plugin", "m.so"} << QByteArray()
        << QStringList{"tamsel-devhost: --plugin: Qt takes this option for its own plugins; use --module instead"};
    QTest::newRow("module that is not there") << moduleFails << QByteArray() << QStringList{moduleLine};
    QTest::newRow("unknown settings key: a warning, and the run goes on to the module")
        << moduleFails << QByteArray(R"({"tokn":"t"})")
        << QStringList{"tamsel-devhost: settings: unknown key \"tokn\" (did you mean \"token\"?); ignored", moduleLine};
    QTest::newRow("non-loopback portal in the settings file")
        << QStringList() << QByteArray(R"({"portal":"http://portal.example/"})")
        << QStringList{"tamsel-devhost: settings: \"portal\": \"http://portal.example/\" must be https, "
                       "http to localhost, or tamsel:"};
    QTest::newRow("user and password in a base of the settings file")
        << QStringList() << QByteArray(R"({"teacherPortal":"https://ann:s3cret@t.example/app"})")
        << QStringList{"tamsel-devhost: settings: \"teacherPortal\": an address with a user or password "
                       "(https://t.example) is refused: the page and the traffic would show them"};
    QTest::newRow("user and password in a base on the command line")
        << QStringList{"--portal", "https://ann:s3cret@t.example/"} << QByteArray()
        << QStringList{"tamsel-devhost: --portal: an address with a user or password (https://t.example) is "
                       "refused: the page and the traffic would show them"};
    QTest::newRow("seat number of the settings file out of range")
        << QStringList() << QByteArray(R"({"seat":0})")
        << QStringList{"tamsel-devhost: settings: \"seat\" must be a whole number from 1 to 10000"};
    QTest::newRow("a seat beyond the room")
        << QStringList{"--delay", "9:100"} << QByteArray()
        << QStringList{"tamsel-devhost: the rough network names student 9, but the room has seats 1 to 2"};
    QTest::newRow("a seat beyond the room, spelt as in scripts")
        << QStringList{"--students", "1", "--jitter", "student 2:10"} << QByteArray()
        << QStringList{"tamsel-devhost: the rough network names student 2, but the room has seats 1 to 1"};
    QTest::newRow("replay with a broker")
        << QStringList{"--replay", "DIR/r.jsonl", "--broker", "redis://127.0.0.1:6379", "--lesson", "l", "--role", "student"}
        << QByteArray() << QStringList{"tamsel-devhost: --replay plays into windows of this process: leave out --broker"};
    QTest::newRow("script that is not there")
        << QStringList{"--script", "DIR/none.json"} << QByteArray()
        << QStringList{"tamsel-devhost: DIR/none.json: No such file or directory"};
    QTest::newRow("report to a folder that is not there")
        << QStringList{"--script", "DIR/lesson.json", "--report", "DIR/no/such/folder/r.xml"} << QByteArray()
        << QStringList{"tamsel-devhost: --report: DIR/no/such/folder/r.xml: No such file or directory"};
    QTest::newRow("replay of a recording that is not there")
        << QStringList{"--replay", "DIR/none.jsonl"} << QByteArray()
        << QStringList{"tamsel-devhost: DIR/none.jsonl: No such file or directory"};
    QTest::newRow("record into a folder that is not there")
        << QStringList{"--record", "DIR/no/such/folder/r.jsonl"} << QByteArray()
        << QStringList{"tamsel-devhost: --record: DIR/no/such/folder/r.jsonl cannot be written"};
    QTest::newRow("serve a folder that is not there")
        << QStringList{"--serve", "DIR/portal-not-here"} << QByteArray()
        << QStringList{"tamsel-devhost: --serve: DIR/portal-not-here is not a folder"};
    QTest::newRow("quit-after with nothing to wait for")
        << QStringList{"--quit-after"} << QByteArray()
        << QStringList{"tamsel-devhost: --quit-after needs a --script or a --replay to wait for"};
}

void tst_DevHostCli::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, errors);

    write(QStringLiteral("lesson.json"), R"({"steps":[{"do":"start"}]})");
    for (QString &argument : arguments)
        argument.replace(QLatin1String("DIR"), m_dir.path());
    if (!settings.isEmpty())
        arguments << QStringLiteral("--settings") << write(QStringLiteral("settings.json"), settings);
    for (QString &line : errors)
        line.replace(QLatin1String("DIR"), m_dir.path());

    const Run refused = run(arguments);
    QCOMPARE(refused.exit, QProcess::NormalExit);
    QCOMPARE(refused.errors, errors);
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.out, QString());
    for (const QString &line : qAsConst(refused.errors))
        QVERIFY2(!line.contains(QLatin1String("s3cret")), qPrintable(line));
}

void tst_DevHostCli::helpNeedsNoDisplay()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.exit, QProcess::NormalExit);
    QCOMPARE(help.errors, QStringList());
    QCOMPARE(help.status, 0);
    QVERIFY2(help.out.startsWith(QLatin1String("Usage: ")), qPrintable(help.out));
    for (const char *option : {"--serve <folder>", "--report <file>", "--script <file>", "--delay <[WINDOW:]ms>"})
        QVERIFY2(help.out.contains(QLatin1String(option)), option);
    // Qt's own options are let through, not listed.
    QVERIFY(!help.out.contains(QLatin1String("--platform")));
}

QTEST_GUILESS_MAIN(tst_DevHostCli)
#include "tst_devhostcli.moc"
