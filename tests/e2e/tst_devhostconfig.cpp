// What the dev host reads before a lesson: its classroom settings, from an object or a
// file, and its command line.
#include "hostoptions.h"
#include "classroom/hostsettings.h"
#include "jsontext.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_DevHostConfig : public QObject
{
    Q_OBJECT

private slots:
    void settings_data();
    void settings();
    void settingsFile_data();
    void settingsFile();
    void options_data();
    void options();
};

namespace {

QString layoutText(const WindowLayout &layout)
{
    return QStringLiteral("%1,%2 %3x%4 min %5x%6 max %7x%8 z%9 %10 \"%11\"")
        .arg(layout.left).arg(layout.top).arg(layout.width).arg(layout.height)
        .arg(layout.minWidth).arg(layout.minHeight).arg(layout.maxWidth).arg(layout.maxHeight)
        .arg(layout.zOrder).arg(layout.layer, layout.title);
}

// Replies without the expiry, which by default depends on the clock.
QString replies(const HostSettings &settings)
{
    QJsonObject teacher = settings.teacherReply();
    QJsonObject student = settings.studentReply(3);
    teacher.remove(QStringLiteral("expire"));
    student.remove(QStringLiteral("expire"));
    return jsonText(teacher) + QLatin1Char('\n') + jsonText(student);
}

} // namespace

void tst_DevHostConfig::settings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("replies");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("portals");
    QTest::addColumn<QStringList>("problems");

    const QString demo = QStringLiteral("tamsel://teacher tamsel://student");
    const QString defaultReplies = QStringLiteral(
        R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":true,"lang":"en","token":"devhost-token","user":{"id":"teacher","name":"Teacher"}})"
        "\n"
        R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":false,"lang":"en","token":"devhost-token","user":{"id":"student-3","name":"Student 3"}})");
    const QString defaultLayout = QStringLiteral("0,0 420x560 min 320x400 max 1280x1024 z10 tools \"Quick question\"");
    QTest::newRow("empty object keeps the defaults")
        << QByteArray("{}")
        << defaultReplies
        << defaultLayout << demo << QStringList();
    QTest::newRow("every key set")
        << QByteArray(R"({"appid":"a","conferenceId":"c","token":"t","lang":"de","env":"pre",)"
                      R"("teacher":{"name":"T"},"students":[{"n":1},{"n":2},{"n":3}],"title":"Quiz","layer":"top",)"
                      R"("window":{"left":5,"top":6,"width":300,"height":400,"minWidth":1,"minHeight":2,)"
                      R"("maxWidth":900,"maxHeight":950,"z":3},"portal":"https://both.example","studentPortal":"http://localhost:8080/"})")
        << QStringLiteral(R"({"appid":"a","conferenceId":"c","env":"pre","host":true,"lang":"de","token":"t","user":{"name":"T"}})"
                          "\n"
                          R"({"appid":"a","conferenceId":"c","env":"pre","host":false,"lang":"de","token":"t","user":{"n":3}})")
        << QStringLiteral("5,6 300x400 min 1x2 max 900x950 z3 top \"Quiz\"")
        << QStringLiteral("https://both.example http://localhost:8080/") << QStringList();
    QTest::newRow("keys of the wrong type are reported and ignored")
        << QByteArray(R"({"appid":7,"env":null,"teacher":"T","students":{},"window":{"width":"wide"},)"
                      R"("portal":3,"teacherPortal":"http://portal.example","studentPortal":"https://s.example/#x","trafficLogLimit":0.5})")
        << defaultReplies
        << defaultLayout << demo
        << QStringList({QStringLiteral("\"appid\" must be a string; ignored"),
                        QStringLiteral("\"env\" must be a string; ignored"),
                        QStringLiteral("\"teacher\" must be an object; ignored"),
                        QStringLiteral("\"students\" must be an array; ignored"),
                        QStringLiteral("\"width\" must be a number; ignored"),
                        QStringLiteral("\"portal\" must be a string; ignored"),
                        QStringLiteral("\"teacherPortal\": \"http://portal.example\" must be https, http to localhost, or tamsel:"),
                        QStringLiteral("\"studentPortal\": \"https://s.example/#x\" has a query or a fragment; the plugin adds its own query"),
                        QStringLiteral("\"trafficLogLimit\" must be a whole number from 1 to 10000000; ignored")});
    QTest::newRow("unknown keys are named, with the key probably meant")
        << QByteArray(R"({"tokn":"t","window":{"widht":3},"colour":"red"})")
        << defaultReplies
        << defaultLayout << demo
        << QStringList({QStringLiteral("unknown key \"colour\"; ignored"),
                        QStringLiteral("unknown key \"tokn\" (did you mean \"token\"?); ignored"),
                        QStringLiteral("unknown key \"window.widht\" (did you mean \"width\"?); ignored")});
    QTest::newRow("a student that is no object is left out")
        << QByteArray(R"({"students":["Ada",{"name":"Ben"},{"name":"Cy"}]})")
        << defaultReplies
        << defaultLayout << demo << QStringList({QStringLiteral("a student must be an object; ignored")});
}

void tst_DevHostConfig::settings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, replies);
    QFETCH(QString, layout);
    QFETCH(QString, portals);
    QFETCH(QStringList, problems);

    HostSettings settings;
    QStringList found;
    settings.apply(QJsonDocument::fromJson(json).object(), &found);
    QCOMPARE(::replies(settings), replies);
    QCOMPARE(layoutText(settings.layout), layout);
    QCOMPARE(settings.portals.teacher + QLatin1Char(' ') + settings.portals.student, portals);
    QCOMPARE(found, problems);
    QVERIFY(settings.expire.toLongLong() > QDateTime::currentSecsSinceEpoch());
}

void tst_DevHostConfig::settingsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("problems");

    QTest::newRow("a settings object") << QByteArray(R"({"token":"from-file"})") << true
                                       << QStringLiteral("from-file") << 0;
    QTest::newRow("not JSON") << QByteArray("token=x") << false << QStringLiteral("devhost-token") << 1;
    QTest::newRow("a JSON array") << QByteArray("[]") << false << QStringLiteral("devhost-token") << 1;
}

void tst_DevHostConfig::settingsFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(QString, token);
    QFETCH(int, problems);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("classroom.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    HostSettings settings;
    QStringList found;
    QCOMPARE(settings.loadFile(file.fileName(), &found), loaded);
    QCOMPARE(settings.token, token);
    QCOMPARE(found.size(), problems);
}

namespace {

QString linkText(const LinkProfile &link)
{
    return QStringLiteral("%1/%2/%3").arg(link.delayMsecs).arg(link.jitterMsecs).arg(link.reorderWindow);
}

// Every field an option sets, on one line.
QString optionsText(const HostOptions &options)
{
    const NetworkSettings &network = options.network;
    return QStringLiteral("module=%1 portals=%2,%3 students=%4 start=%5 script=%6 screenshot=%7 quit=%8 "
                          "traffic=%9 verbose=%10 devtools=%11 port=%12 record=%13 replay=%14 speed=%15 "
                          "chaos=%16 network=%17 teacher=%18 s2=%19 token=%20 env=%21 title=%22")
        .arg(options.modulePath, options.settings.portals.teacher, options.settings.portals.student)
        .arg(options.students)
        .arg(int(options.startLesson))
        .arg(options.scriptPath, options.screenshotPath)
        .arg(int(options.quitAfter))
        .arg(int(options.printTraffic))
        .arg(int(options.verbose))
        .arg(int(options.devTools))
        .arg(options.remoteDebuggingPort)
        .arg(options.recordPath, options.replayPath)
        .arg(options.replaySpeed)
        .arg(options.chaos ? QString::number(options.chaosSeed) : QStringLiteral("-"))
        .arg(linkText(network.profileFor(QString())), linkText(network.profileFor(QStringLiteral("teacher"))),
             linkText(network.profileFor(QStringLiteral("student 2"))))
        .arg(options.settings.token, options.settings.env, options.settings.layout.title);
}

} // namespace

void tst_DevHostConfig::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");

    const QString defaults = QStringLiteral(
        "module= portals=tamsel://teacher,tamsel://student students=2 start=0 script= screenshot= quit=0 "
        "traffic=0 verbose=0 devtools=0 port=0 record= replay= speed=1 chaos=- network=0/0/0 teacher=0/0/0 "
        "s2=0/0/0 token=devhost-token env=product title=Quick question");
    QTest::newRow("no options") << QStringList() << true << defaults;
    QTest::newRow("every option")
        << QString("--module m.so --students 2 --start --script l.json --screenshot s.png --quit-after "
                   "--print-traffic --verbose --devtools --remote-debugging-port 9222 --record r.jsonl "
                   "--chaos 7 --delay 300 --jitter 2:50 --reorder-window teacher:3 --token tk --env pre "
                   "--title Quiz --teacher-portal https://t.example/app --student-portal http://127.0.0.1:9000/")
               .split(' ')
        << true
        << QStringLiteral("module=m.so portals=https://t.example/app,http://127.0.0.1:9000/ students=2 start=1 "
                          "script=l.json screenshot=s.png quit=1 traffic=1 verbose=1 devtools=1 port=9222 "
                          "record=r.jsonl replay= speed=1 chaos=7 network=300/0/0 teacher=300/0/3 s2=300/50/0 "
                          "token=tk env=pre title=Quiz");
    QTest::newRow("one portal for both sides")
        << QStringList({"--portal", "http://localhost:8080/"}) << true
        << QString(defaults).replace("tamsel://teacher,tamsel://student", "http://localhost:8080/,http://localhost:8080/");
    QTest::newRow("a side's own portal goes over both")
        << QStringList({"--student-portal", "https://s.example", "--portal", "http://[::1]:8080"}) << true
        << QString(defaults).replace("tamsel://teacher,tamsel://student", "http://[::1]:8080,https://s.example");
    QTest::newRow("replay at twice the pace")
        << QStringList({"--replay", "r.jsonl", "--replay-speed", "2", "--quit-after"}) << true
        << QString(defaults).replace("replay= speed=1", "replay=r.jsonl speed=2").replace("quit=0", "quit=1");
    QTest::newRow("Qt's own options are left to Qt")
        << QStringList({"-platform", "offscreen", "--module", "m.so", "-style", "fusion"}) << true
        << QString(defaults).replace("module=", "module=m.so");

    QTest::newRow("--plugin, which Qt takes")
        << QStringList({"--plugin", "m.so"}) << false
        << QStringLiteral("--plugin: Qt takes this option for its own plugins; use --module instead");
    QTest::newRow("-plugin= with its value")
        << QStringList({"--start", "-plugin=m.so"}) << false
        << QStringLiteral("-plugin: Qt takes this option for its own plugins; use --module instead");
    QTest::newRow("portal over plain http to another host")
        << QStringList({"--portal", "http://portal.example/"}) << false
        << QStringLiteral("--portal: \"http://portal.example/\" must be https, http to localhost, or tamsel:");
    QTest::newRow("portal with a query")
        << QStringList({"--teacher-portal", "https://t.example/?a=1"}) << false
        << QStringLiteral("--teacher-portal: \"https://t.example/?a=1\" has a query or a fragment; the plugin adds its own query");
    QTest::newRow("portal with user info")
        << QStringList({"--teacher-portal", "https://ada:secret@t.example"}) << false
        << QStringLiteral("--teacher-portal: an address with a user or password (https://t.example) is refused: "
                          "the page and the traffic would show them");
    QTest::newRow("portal without a host")
        << QStringList({"--student-portal", "localhost:8080"}) << false
        << QStringLiteral("--student-portal: \"localhost:8080\" is not an address with a host");
    QTest::newRow("student count that is no number")
        << QStringList({"--students", "two"}) << false << QStringLiteral("--students takes a number from 0 to 8");
    QTest::newRow("too many students")
        << QStringList({"--students", "9"}) << false << QStringLiteral("--students takes a number from 0 to 8");
    QTest::newRow("debugging port out of range")
        << QStringList({"--remote-debugging-port", "70000"}) << false
        << QStringLiteral("--remote-debugging-port takes a number from 1 to 65535");
    QTest::newRow("delay for a window that is no seat")
        << QStringList({"--delay", "bob:10"}) << false
        << QStringLiteral("--delay: \"bob\" is neither \"teacher\" nor \"student N\" (or the seat number N)");
    QTest::newRow("a window spelt as in scripts")
        << QStringList({"--jitter", "student 2:50", "--reorder-window", "teacher:3", "--delay", "300"}) << true
        << QString(defaults).replace("network=0/0/0 teacher=0/0/0 s2=0/0/0", "network=300/0/0 teacher=300/0/3 s2=300/50/0");
    QTest::newRow("a seat beyond the room")
        << QStringList({"--delay", "9:100"}) << false
        << QStringLiteral("the rough network names student 9, but the room has seats 1 to 2");
    QTest::newRow("a seat in a room of no students")
        << QStringList({"--students", "0", "--jitter", "student 1:5"}) << false
        << QStringLiteral("the rough network names student 1, but the room has no students");
    QTest::newRow("a portal with a user and password, the password never repeated")
        << QStringList({"--student-portal", "https://ann:s3cret@s.example/app?x=1"}) << false
        << QStringLiteral("--student-portal: an address with a user or password (https://s.example) is refused: "
                          "the page and the traffic would show them");
    QTest::newRow("a portal with a user but no host")
        << QStringList({"--portal", "https://ann:s3cret@"}) << false
        << QStringLiteral("--portal: an address with a user or password (https://) is refused: the page and the traffic would show them");
    QTest::newRow("replay beside a broker")
        << QStringList({"--replay", "r.jsonl", "--broker", "redis://127.0.0.1:6379", "--lesson", "a", "--role", "student"})
        << false << QStringLiteral("--replay plays into windows of this process: leave out --broker");
    QTest::newRow("serve beside a portal")
        << QStringList({"--serve", ".", "--portal", "http://localhost:8080/"}) << false
        << QStringLiteral("--serve is both portals: leave out --portal, --teacher-portal and --student-portal");
    QTest::newRow("serve a folder without the pages")
        << QStringList({"--serve", "/"}) << false << QStringLiteral("--serve: / has no teacher.html");
    QTest::newRow("report without a script")
        << QStringList({"--report", "r.xml"}) << false << QStringLiteral("--report writes a script's steps: give --script too");
    QTest::newRow("jitter of more than a minute")
        << QStringList({"--jitter", "60001"}) << false
        << QStringLiteral("--jitter takes [WINDOW:]N with N from 0 to 60000");
    QTest::newRow("chaos without a number")
        << QStringList({"--chaos", "-1"}) << false
        << QStringLiteral("--chaos takes a seed, a whole number from 0 to 4294967295");
    QTest::newRow("replay speed of zero")
        << QStringList({"--replay", "r.jsonl", "--replay-speed", "0"}) << false
        << QStringLiteral("--replay-speed takes a factor from 0.01 to 1000");
    QTest::newRow("replay beside a script")
        << QStringList({"--replay", "r.jsonl", "--script", "l.json"}) << false
        << QStringLiteral("--replay plays the recorded lesson alone: leave out --start and --script");
    QTest::newRow("quit-after with nothing to wait for")
        << QStringList({"--quit-after"}) << false
        << QStringLiteral("--quit-after needs a --script or a --replay to wait for");
    QTest::newRow("unknown option")
        << QStringList({"--teachers"}) << false << QStringLiteral("Unknown option 'teachers'.");
    QTest::newRow("stray argument")
        << QStringList({"lesson.json"}) << false << QStringLiteral("Unexpected argument: lesson.json");
    QTest::newRow("settings file that is missing")
        << QStringList({"--settings", "no-such-file.json"}) << false
        << QStringLiteral("no-such-file.json: No such file or directory");
}

// The arguments go through a real QApplication first, as in the program: Qt takes its
// own options out of argv before the dev host reads what is left.
void tst_DevHostConfig::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, result);

    QByteArrayList bytes{QByteArrayLiteral("tamsel-devhost")};
    for (const QString &argument : qAsConst(arguments))
        bytes.append(argument.toLocal8Bit());
    QVector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.append(argument.data());
    argv.append(nullptr);
    int argc = bytes.size();

    const QString refused = HostOptions::refusedArgument(argc, argv.data());
    if (!refused.isEmpty()) {
        QCOMPARE(refused, result);
        QVERIFY(!ok);
        return;
    }
    QApplication app(argc, argv.data());
    HostOptions options;
    QString message;
    QCOMPARE(options.parse(app.arguments(), &message), ok);
    QCOMPARE(ok ? optionsText(options) : message, result);
}

QTEST_APPLESS_MAIN(tst_DevHostConfig)
#include "tst_devhostconfig.moc"
