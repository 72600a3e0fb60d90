// What the dev host reads: its settings, command line and lesson scripts, the portal
// addresses it serves, and how its traffic log orders what it records.
#include "hostoptions.h"
#include "hostsettings.h"
#include "jsontext.h"
#include "lesson/lessonscript.h"
#include "portalconfig.h"
#include "portalfiles.h"
#include "trafficlines.h"
#include "traffic/trafficfilter.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficmodel.h"
#include "traffic/trafficpanel.h"
#include "traffic/recordingreader.h"
#include "traffic/trafficrecorder.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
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
    void portalConfig_data();
    void portalConfig();
    void script_data();
    void script();
    void scriptWindowNames_data();
    void scriptWindowNames();
    void scriptPicturesBesideTheScript();
    void shippedLessons_data();
    void shippedLessons();
    void portalResource_data();
    void portalResource();
    void trafficOrder();
    void trafficKeepsTheNewest_data();
    void trafficKeepsTheNewest();
    void trafficFilter_data();
    void trafficFilter();
    void prettyPayload_data();
    void prettyPayload();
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

void tst_DevHostConfig::portalConfig_data()
{
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("written");

    QTest::newRow("the demo portal")
        << "tamsel://teacher" << "tamsel://student" << "tamsel://teacher tamsel://student tamsel://teacher tamsel://student";
    QTest::newRow("a portal being written, its trailing slash left out")
        << "http://localhost:8080/" << "http://localhost:8080/"
        << "http://localhost:8080 http://localhost:8080 http://localhost:8080 http://localhost:8080";
    QTest::newRow("a base that holds a comma")
        << "https://t.example/a,b" << "https://s.example"
        << "https://t.example/a,b https://s.example https://t.example/a,b https://s.example";
}

// Each dev host writes its own file and names it in the variable the plugin's init reads.
void tst_DevHostConfig::portalConfig()
{
    QFETCH(QString, teacher);
    QFETCH(QString, student);
    QFETCH(QString, written);

    PortalConfig first;
    PortalConfig second;
    QString problem;
    QVERIFY2(second.install(PortalBases{QStringLiteral("https://other.example"), QStringLiteral("https://other.example")}, &problem),
             qPrintable(problem));
    QVERIFY2(first.install(PortalBases{teacher, student}, &problem), qPrintable(problem));
    QVERIFY(first.path() != second.path());
    QCOMPARE(qEnvironmentVariable(PortalConfig::Variable), first.path());

    QSettings settings(first.path(), QSettings::IniFormat);
    QStringList read;
    for (const char *key : {"TeacherPreUrl", "StudentPreUrl", "TeacherProUrl", "StudentProUrl"})
        read.append(settings.value(QStringLiteral("Tamsel/") + QLatin1String(key)).toString());
    QCOMPARE(read.join(QLatin1Char(' ')), written);
    // Its folder is the process's own.
    QCOMPARE(QFile(QFileInfo(first.path()).path()).permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void tst_DevHostConfig::script_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("result");

    QTest::newRow("every action")
        << QByteArray(R"({"steps":[{"do":"start","timeout":500},{"do":"join"},{"do":"rejoin","student":1},)"
                      R"({"do":"publish","question":"Q","options":["a","b"]},{"do":"waitForStudents"},)"
                      R"({"do":"answer","student":2,"option":0},{"do":"wait","ms":10},{"do":"screenshot"},)"
                      R"({"do":"end"}]})")
        << QStringLiteral("start/500 join/15000 rejoin/15000 publish/15000 waitForStudents/15000 "
                          "answer/15000 wait/15000 screenshot/15000 end/15000");
    QTest::newRow("no steps") << QByteArray(R"({"steps":[]})") << QString();
    QTest::newRow("a picture to a file of its own, a payload opened")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":"shots/a.png"},{"do":"inspect","call":"recvData"},)"
                      R"({"do":"inspect","window":"student 1","call":"recvData","timeout":300}]})")
        << QStringLiteral("screenshot/15000 inspect/15000 inspect/300");
    QTest::newRow("steps for a portal's CI")
        << QByteArray(R"({"steps":[{"do":"waitForReady","window":"teacher"},{"do":"settle"},{"do":"settle","ms":0},)"
                      R"({"do":"settle","ms":2000,"timeout":9000}]})")
        << QStringLiteral("waitForReady/15000 settle/15000 settle/15000 settle/9000");
    QTest::newRow("waitForReady without a window")
        << QByteArray(R"({"steps":[{"do":"waitForReady"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("settle for longer than a minute")
        << QByteArray(R"({"steps":[{"do":"settle","ms":60001}]})")
        << QStringLiteral("error: step 1: \"ms\" must be a whole number up to 60000");
    QTest::newRow("screenshot to an empty file name")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":" "}]})")
        << QStringLiteral("error: step 1: \"file\" must be a non-empty path");
    QTest::newRow("inspect without a call")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"teacher"}]})")
        << QStringLiteral("error: step 1: \"call\" must be a non-empty string");
    QTest::newRow("inspect of a window that is no window")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"students","call":"recvData"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    const QString chaosProblem =
        QStringLiteral("error: step 1: a chaos step has a \"seed\" from 0 to 4294967295, or \"off\": true");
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
    QTest::newRow("seat number with a fraction")
        << QByteArray(R"({"steps":[{"do":"answer","student":1.5,"option":0}]})")
        << QStringLiteral("error: step 1: \"student\" must be a seat number from 1");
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

void tst_DevHostConfig::script()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, result);

    LessonScript script;
    LessonStep leftOver;
    leftOver.action = QStringLiteral("left over");
    script.steps.append(leftOver);
    QString error;
    QStringList steps;
    if (script.parse(json, &error)) {
        for (const LessonStep &step : qAsConst(script.steps))
            steps.append(QStringLiteral("%1/%2").arg(step.action).arg(step.timeoutMsecs));
        QCOMPARE(steps.join(QLatin1Char(' ')), result);
    } else {
        QCOMPARE(QStringLiteral("error: ") + error, result);
        QVERIFY(script.steps.isEmpty());
    }
}

void tst_DevHostConfig::scriptWindowNames_data()
{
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
    QTest::newRow("two spaces") << QByteArray(R"("student  1")") << refused;
}

// Every step that names a window reads the one spelling, the seat number alone included.
void tst_DevHostConfig::scriptWindowNames()
{
    QFETCH(QByteArray, window);
    QFETCH(QString, result);

    for (const char *step : {R"({"do":"waitForReady","window":%1})", R"({"do":"eval","js":"1","window":%1})",
                             R"({"do":"network","delay":5,"window":%1})"}) {
        LessonScript script;
        QString error;
        const QByteArray json = "{\"steps\":[" + QByteArray(step).replace("%1", window) + "]}";
        if (script.parse(json, &error))
            QCOMPARE(script.steps.constFirst().args.value(QStringLiteral("window")).toString(), result);
        else
            QCOMPARE(QStringLiteral("error: ") + error, result);
    }
}

void tst_DevHostConfig::scriptPicturesBesideTheScript()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("lessons/shots.json")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lessons")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps":[{"do":"screenshot","file":"../images/a.png"},{"do":"screenshot","file":"/abs/b.png"},)"
               R"({"do":"screenshot"}]})");
    file.close();

    LessonScript script;
    QString error;
    QVERIFY2(script.load(file.fileName(), &error), qPrintable(error));
    QStringList files;
    for (const LessonStep &step : qAsConst(script.steps))
        files.append(step.args.value(QStringLiteral("file")).toString());
    QCOMPARE(files, QStringList({QDir(dir.path()).absoluteFilePath(QStringLiteral("images/a.png")),
                                 QStringLiteral("/abs/b.png"), QString()}));
}

// The lessons that ship with the dev host are read only when someone runs them: a
// broken one shows here first.
void tst_DevHostConfig::shippedLessons_data()
{
    QTest::addColumn<QString>("path");

    const QDir lessons(QStringLiteral(TAMSEL_LESSONS_DIR));
    const QStringList files = lessons.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QVERIFY(files.contains(QStringLiteral("demo.json")));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << lessons.filePath(file);
}

void tst_DevHostConfig::shippedLessons()
{
    QFETCH(QString, path);

    LessonScript script;
    QString error;
    QVERIFY2(script.load(path, &error), qPrintable(error));
    QVERIFY(!script.steps.isEmpty());
}

void tst_DevHostConfig::portalResource_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QByteArray>("mime");

    const QString teacher = QStringLiteral(":/portal/teacher.html");
    const QString student = QStringLiteral(":/portal/student.html");
    const QByteArray html("text/html");
    QTest::newRow("teacher portal") << "tamsel://teacher/" << teacher << html;
    QTest::newRow("teacher portal with its query")
        << "tamsel://teacher?channel=quorvia&token=t" << teacher << html;
    QTest::newRow("join path") << "tamsel://student/quick-join/ABC234?user=%7B%7D" << student << html;
    QTest::newRow("join path with an encoded code") << "tamsel://student/quick-join/A%2FB" << student << html;
    QTest::newRow("join path without a code") << "tamsel://student/quick-join/" << student << html;
    QTest::newRow("shared script from the student portal")
        << "tamsel://student/portal.js" << ":/portal/portal.js" << QByteArray("text/javascript");
    QTest::newRow("style sheet from the teacher portal")
        << "tamsel://teacher/portal.css" << ":/portal/portal.css" << QByteArray("text/css");
    QTest::newRow("student portal root") << "tamsel://student/" << QString() << QByteArray();
    QTest::newRow("join path on the teacher portal")
        << "tamsel://teacher/quick-join/ABC234" << QString() << QByteArray();
    QTest::newRow("page by its file name") << "tamsel://teacher/teacher.html" << QString() << QByteArray();
    QTest::newRow("path out of the portal") << "tamsel://teacher/%2E%2E/portal.qrc" << QString() << QByteArray();
    QTest::newRow("other host") << "tamsel://admin/" << QString() << QByteArray();
    QTest::newRow("other scheme") << "https://teacher/" << QString() << QByteArray();
    QTest::newRow("scheme in capitals") << "TAMSEL://teacher/" << teacher << html;
}

void tst_DevHostConfig::portalResource()
{
    QFETCH(QString, url);
    QFETCH(QString, resource);
    QFETCH(QByteArray, mime);

    const QString found = PortalFiles::resourceFor(QUrl(url));
    QCOMPARE(found, resource);
    if (!resource.isEmpty()) {
        QCOMPARE(PortalFiles::mimeType(found), mime);
        QCOMPARE(PortalFiles::isStudentPage(found), resource == QLatin1String(":/portal/student.html"));
    }
}

void tst_DevHostConfig::trafficOrder()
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
    QCOMPARE(rows, QList<int>({0, 1, 2, 1, 4, 4, 6}));
    QCOMPARE(settled, QList<int>({1, 4, 6, 7}));
    // Marking again with nothing new settles nothing.
    log.mark();
    QCOMPARE(settled.size(), 4);
    QCOMPARE(TrafficLog::format(TrafficLog::Entry{61005, TrafficLog::Crossing::PageToPlugin,
                                                  QStringLiteral("teacher"), QStringLiteral("ready"),
                                                  QStringLiteral(R"({"lessonCode":"A"})")}),
             QStringLiteral(R"(61.005 page → plugin [teacher] ready {"lessonCode":"A"})"));
}

void tst_DevHostConfig::trafficKeepsTheNewest_data()
{
    QTest::addColumn<bool>("settleEach");
    QTest::addColumn<int>("clearedAt");
    QTest::newRow("each crossing settled as it comes") << true << 0;
    QTest::newRow("a flood settled at its end") << false << 0;
    QTest::newRow("a table cleared partway") << true << 60;
}

// A flood of crossings keeps the newest in memory, table included; the recording still
// gets every one.
void tst_DevHostConfig::trafficKeepsTheNewest()
{
    QFETCH(bool, settleEach);
    QFETCH(int, clearedAt);
    constexpr int Kept = 50;
    constexpr int Flood = 80;

    TrafficLog log;
    log.setLimit(Kept);
    TrafficModel model(&log);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTemporaryDir dir;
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
    log.mark();
    QCOMPARE(log.entries().size(), Kept);
    QCOMPARE(log.firstRow(), Flood - Kept);
    QCOMPARE(log.endRow(), Flood);
    QCOMPARE(log.at(Flood - Kept).name, QStringLiteral("answer 31"));
    QCOMPARE(trafficLines(log).constLast(), QStringLiteral("client teacher answer 80"));

    const int shown = clearedAt > 0 ? Flood - clearedAt : Kept;
    QCOMPARE(model.rowCount(), shown);
    QCOMPARE(model.entry(0).name, QStringLiteral("answer %1").arg(Flood - shown + 1));
    QCOMPARE(model.entry(shown - 1).name, QStringLiteral("answer 80"));

    recorder.flush();
    QFile file(dir.filePath(QStringLiteral("all.jsonl")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), Flood + 1);
    TrafficLog::Entry first;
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

void tst_DevHostConfig::trafficFilter_data()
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
    QTest::newRow("nothing chosen shows every row") << "" << -1 << "" << "" << false << all;
    QTest::newRow("by window") << "student 1" << -1 << "" << "" << false << QStringList(all.mid(2, 2));
    QTest::newRow("by crossing") << "" << int(TrafficLog::Crossing::PluginToPage) << "" << "" << false
                                 << QStringList{all.at(1), all.at(3)};
    QTest::newRow("by call and window") << "teacher" << -1 << "onSomethingAdded" << "" << false
                                        << QStringList{all.at(1)};
    QTest::newRow("free text in any case, payload included") << "" << -1 << "" << "lesson\"" << false
                                                             << QStringList{all.at(3)};
    QTest::newRow("free text in the window column") << "" << -1 << "" << "STUDENT 2" << false
                                                    << QStringList{all.at(4)};
    QTest::newRow("nothing matches") << "teacher" << -1 << "recvData" << "" << false << QStringList();
    QTest::newRow("cleared rows stay hidden") << "" << -1 << "" << "" << true
                                              << QStringList{"client student 3 reload"};
}

void tst_DevHostConfig::trafficFilter()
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
    filter.setSourceModel(&model);
    fillTraffic(log);
    if (clearFirst) {
        model.clear();
        log.record(TrafficLog::Crossing::Client, QStringLiteral("student 3"), QStringLiteral("reload"));
    }
    filter.setWindow(window);
    filter.setCrossing(crossing);
    filter.setCall(call);
    filter.setText(text);

    QStringList rows;
    for (int row = 0; row < filter.rowCount(); ++row) {
        QStringList cells;
        for (int column : {TrafficModel::Crossing, TrafficModel::Window, TrafficModel::Call})
            cells.append(filter.index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char(' ')));
    }
    QCOMPARE(rows, shown);
}

void tst_DevHostConfig::prettyPayload_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pretty");

    QTest::newRow("object") << R"({"a":{"b":[1,2]}})"
                            << "{\n    \"a\": {\n        \"b\": [\n            1,\n            2\n        ]\n    }\n}";
    QTest::newRow("array") << R"(["x"])" << "[\n    \"x\"\n]";
    QTest::newRow("object with a text after it, as a business report has")
        << R"({"a":1} note)" << R"({"a":1} note)";
    QTest::newRow("plain text") << "{} (not a token request)" << "{} (not a token request)";
    QTest::newRow("held delivery, its call and hold ahead of the payload")
        << R"(recvData 297 ms {"type":"change"})" << "recvData 297 ms\n{\n    \"type\": \"change\"\n}";
    QTest::newRow("words and then a text that only looks like JSON")
        << "chaos: the page {reloads} itself" << "chaos: the page {reloads} itself";
    QTest::newRow("empty") << "" << "";
}

void tst_DevHostConfig::prettyPayload()
{
    QFETCH(QString, text);
    QFETCH(QString, pretty);
    QCOMPARE(TrafficPanel::pretty(text), pretty);
}

QTEST_APPLESS_MAIN(tst_DevHostConfig)
#include "tst_devhostconfig.moc"
