// What the dev host reads: its settings, command line and lesson scripts, the portal
// addresses it serves, and how its traffic log orders what it records.
#include "hostoptions.h"
#include "hostsettings.h"
#include "jsontext.h"
#include "lessonscript.h"
#include "portalfiles.h"
#include "trafficlines.h"
#include "trafficlog.h"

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
    void script_data();
    void script();
    void portalResource_data();
    void portalResource();
    void trafficOrder();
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
    QTest::addColumn<QStringList>("problems");

    const QString defaultLayout = QStringLiteral("0,0 420x560 min 320x400 max 1280x1024 z10 tools \"Quick question\"");
    QTest::newRow("empty object keeps the defaults")
        << QByteArray("{}")
        << QStringLiteral(R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":true,"lang":"en","token":"devhost-token","user":{"id":"teacher","name":"Teacher"}})"
                          "\n"
                          R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":false,"lang":"en","token":"devhost-token","user":{"id":"student-3","name":"Student 3"}})")
        << defaultLayout << QStringList();
    QTest::newRow("every key set")
        << QByteArray(R"({"appid":"a","conferenceId":"c","token":"t","lang":"de","env":"pre",)"
                      R"("teacher":{"name":"T"},"students":[{"n":1},{"n":2},{"n":3}],"title":"Quiz","layer":"top",)"
                      R"("window":{"left":5,"top":6,"width":300,"height":400,"minWidth":1,"minHeight":2,)"
                      R"("maxWidth":900,"maxHeight":950,"z":3}})")
        << QStringLiteral(R"({"appid":"a","conferenceId":"c","env":"pre","host":true,"lang":"de","token":"t","user":{"name":"T"}})"
                          "\n"
                          R"({"appid":"a","conferenceId":"c","env":"pre","host":false,"lang":"de","token":"t","user":{"n":3}})")
        << QStringLiteral("5,6 300x400 min 1x2 max 900x950 z3 top \"Quiz\"") << QStringList();
    QTest::newRow("keys of the wrong type are reported and ignored")
        << QByteArray(R"({"appid":7,"env":null,"teacher":"T","students":{},"window":{"width":"wide"}})")
        << QStringLiteral(R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":true,"lang":"en","token":"devhost-token","user":{"id":"teacher","name":"Teacher"}})"
                          "\n"
                          R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":false,"lang":"en","token":"devhost-token","user":{"id":"student-3","name":"Student 3"}})")
        << defaultLayout
        << QStringList({QStringLiteral("\"appid\" must be a string; ignored"),
                        QStringLiteral("\"env\" must be a string; ignored"),
                        QStringLiteral("\"teacher\" must be an object; ignored"),
                        QStringLiteral("\"students\" must be an array; ignored"),
                        QStringLiteral("\"width\" must be a number; ignored")});
    QTest::newRow("a student that is no object is left out")
        << QByteArray(R"({"students":["Ada",{"name":"Ben"},{"name":"Cy"}]})")
        << QStringLiteral(R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":true,"lang":"en","token":"devhost-token","user":{"id":"teacher","name":"Teacher"}})"
                          "\n"
                          R"({"appid":"tamsel-devhost","conferenceId":"devhost-room","env":"product","host":false,"lang":"en","token":"devhost-token","user":{"id":"student-3","name":"Student 3"}})")
        << defaultLayout << QStringList({QStringLiteral("a student must be an object; ignored")});
}

void tst_DevHostConfig::settings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, replies);
    QFETCH(QString, layout);
    QFETCH(QStringList, problems);

    HostSettings settings;
    QStringList found;
    settings.apply(QJsonDocument::fromJson(json).object(), &found);
    QCOMPARE(::replies(settings), replies);
    QCOMPARE(layoutText(settings.layout), layout);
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

void tst_DevHostConfig::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");

    QTest::newRow("no options")
        << QStringList() << true
        << QStringLiteral("plugin= students=2 start=0 script= screenshot= quit=0 traffic=0 "
                          "token=devhost-token env=product title=Quick question");
    QTest::newRow("every option")
        << QStringList({QStringLiteral("--plugin"), QStringLiteral("m.so"), QStringLiteral("--students"),
                        QStringLiteral("0"), QStringLiteral("--start"), QStringLiteral("--script"),
                        QStringLiteral("l.json"), QStringLiteral("--screenshot"), QStringLiteral("s.png"),
                        QStringLiteral("--quit-after"), QStringLiteral("--print-traffic"),
                        QStringLiteral("--token"), QStringLiteral("tk"), QStringLiteral("--env"),
                        QStringLiteral("pre"), QStringLiteral("--title"), QStringLiteral("Quiz")})
        << true
        << QStringLiteral("plugin=m.so students=0 start=1 script=l.json screenshot=s.png quit=1 traffic=1 "
                          "token=tk env=pre title=Quiz");
    QTest::newRow("student count that is no number")
        << QStringList({QStringLiteral("--students"), QStringLiteral("two")}) << false
        << QStringLiteral("--students takes a number from 0 to 8");
    QTest::newRow("too many students")
        << QStringList({QStringLiteral("--students"), QStringLiteral("9")}) << false
        << QStringLiteral("--students takes a number from 0 to 8");
    QTest::newRow("quit-after without a script")
        << QStringList({QStringLiteral("--quit-after")}) << false
        << QStringLiteral("--quit-after needs a --script to wait for");
    QTest::newRow("unknown option")
        << QStringList({QStringLiteral("--teachers")}) << false
        << QStringLiteral("Unknown option 'teachers'.");
    QTest::newRow("stray argument")
        << QStringList({QStringLiteral("lesson.json")}) << false
        << QStringLiteral("Unexpected argument: lesson.json");
    QTest::newRow("settings file that is missing")
        << QStringList({QStringLiteral("--settings"), QStringLiteral("no-such-file.json")}) << false
        << QStringLiteral("no-such-file.json: No such file or directory");
}

void tst_DevHostConfig::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, result);

    HostOptions options;
    QString message;
    QCOMPARE(options.parse(QStringList{QStringLiteral("tamsel-devhost")} + arguments, &message), ok);
    if (!ok) {
        QCOMPARE(message, result);
        return;
    }
    QCOMPARE(QStringLiteral("plugin=%1 students=%2 start=%3 script=%4 screenshot=%5 quit=%6 traffic=%7 "
                            "token=%8 env=%9 title=%10")
                 .arg(options.pluginPath)
                 .arg(options.students)
                 .arg(int(options.startLesson))
                 .arg(options.scriptPath, options.screenshotPath)
                 .arg(int(options.quitAfter))
                 .arg(int(options.printTraffic))
                 .arg(options.settings.token, options.settings.env, options.settings.layout.title),
             result);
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
    QTest::newRow("not an object") << QByteArray("[]")
                                   << QStringLiteral("error: not a JSON object: no error occurred");
    QTest::newRow("broken JSON") << QByteArray("{")
                                 << QStringLiteral("error: not a JSON object: unterminated object");
    QTest::newRow("steps missing") << QByteArray("{}") << QStringLiteral("error: \"steps\" must be an array");
    QTest::newRow("step that is no object") << QByteArray(R"({"steps":[{"do":"join"},"start"]})")
                                            << QStringLiteral("error: step 2: not an object");
    QTest::newRow("unknown action") << QByteArray(R"({"steps":[{"do":"Start"}]})")
                                    << QStringLiteral("error: step 1: unknown action \"Start\"");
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
    script.steps.append(LessonStep{QStringLiteral("left over"), QJsonObject(), 1});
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

QTEST_MAIN(tst_DevHostConfig)
#include "tst_devhostconfig.moc"
