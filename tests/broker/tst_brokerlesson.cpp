// A lesson across processes over a real redis-server: one teacher, students that come late,
// are killed and come back, one student in the real web engine, and a broker that restarts
// mid-lesson.
#include "lessonfixture.h"
#include "rolebroker.h"
#include "tamselprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// How long the engine student's script waits at a step: its first steps span the engine's
// start and the whole lesson.
constexpr int EngineMsecs = 60000;
const QString EngineWindow = QStringLiteral("student 5");

QJsonObject step(const QString &action, QJsonObject fields = {})
{
    fields.insert(QStringLiteral("do"), action);
    return fields;
}

// The engine student's own lesson script: once its page holds the lesson's items it reads
// them from the page, answers, and waits for the lesson's end. Its first step names a
// window the broker opens only when the teacher starts, later.
QByteArray engineScript(const QJsonArray &items)
{
    const QJsonValue window(EngineWindow);
    const QJsonArray steps{
        step(QStringLiteral("waitForReady"), {{QStringLiteral("window"), window}, {QStringLiteral("timeout"), EngineMsecs}}),
        step(QStringLiteral("waitFor"),
             {{QStringLiteral("window"), window},
              {QStringLiteral("js"), QStringLiteral("window.items.length >= %1").arg(items.size())},
              {QStringLiteral("timeout"), EngineMsecs}}),
        step(QStringLiteral("eval"),
             {{QStringLiteral("window"), window}, {QStringLiteral("js"), QStringLiteral("window.items")}}),
        step(QStringLiteral("expect"), {{QStringLiteral("equals"), items}}),
        step(QStringLiteral("click"),
             {{QStringLiteral("window"), window}, {QStringLiteral("selector"), QStringLiteral("#choices button")}}),
        step(QStringLiteral("expectTraffic"),
             {{QStringLiteral("crossing"), QStringLiteral("host-to-plugin")}, {QStringLiteral("window"), window},
              {QStringLiteral("call"), QStringLiteral("closeWidget")}, {QStringLiteral("timeout"), EngineMsecs}}),
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("steps"), steps}}).toJson();
}

// What the plugin handed a window's page, from a dev host's recording: the calls by name,
// and the items of every change in the order given.
struct HandedToPage
{
    QStringList calls;
    QJsonArray items;
};

HandedToPage handedToPage(const QString &recording, const QString &window)
{
    HandedToPage handed;
    QFile file(recording);
    if (!file.open(QIODevice::ReadOnly))
        return handed;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        if (line.value(QStringLiteral("crossing")).toString() != QLatin1String("plugin-to-page")
            || line.value(QStringLiteral("window")).toString() != window)
            continue;
        const QString call = line.value(QStringLiteral("call")).toString();
        handed.calls.append(call);
        if (call == QLatin1String(Protocol::ChangedCall)) {
            const QByteArray payload = line.value(QStringLiteral("payload")).toString().toUtf8();
            const QJsonObject change = QJsonDocument::fromJson(payload).object();
            for (const QJsonValue &item : change.value(QLatin1String(Protocol::ItemsKey)).toArray())
                handed.items.append(item);
        }
    }
    return handed;
}

} // namespace

class tst_BrokerLesson : public QObject
{
    Q_OBJECT

private slots:
    void lessonAcrossProcesses();
    void refusesAnUnusableBroker_data();
    void refusesAnUnusableBroker();
    void refusalsNameTheSeatsAndTheLesson_data();
    void refusalsNameTheSeatsAndTheLesson();
};

void tst_BrokerLesson::lessonAcrossProcesses()
{
    // Each process with its role's own credentials, as scripts/run-broker.sh makes them.
    RoleBroker broker(QStringLiteral("1,2,3,4,5"));
    QString why;
    QVERIFY2(broker.start(&why), qPrintable(why));
    RedisServer &redis = broker.redis();

    std::unique_ptr<Peer> students[5];
    for (int seat : {1, 2, 3}) {
        students[seat] = std::make_unique<Peer>(withRole(broker, QStringLiteral("student"), seat));
        QVERIFY(students[seat]->waitFor(QStringLiteral("ready")));
    }
    // Seat 5 is the dev host itself, the demo portal in the web engine, on the test's display.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("engine-student.json")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(engineScript(lessonItems(8)));
    script.close();
    const QString recording = dir.filePath(QStringLiteral("engine-student.jsonl"));
    QProcessEnvironment display = QProcessEnvironment::systemEnvironment();
    display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    display.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    display.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    Peer engineStudent(withRole(broker, QStringLiteral("student"), 5)
                           + QStringList{QStringLiteral("--script"), script.fileName(), QStringLiteral("--quit-after"),
                                         QStringLiteral("--record"), recording},
                       QStringLiteral(TAMSEL_DEVHOST_PATH), display);
    Peer teacher(withRole(broker, QStringLiteral("teacher")));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 3"));
    for (int seat : {1, 2, 3})
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(3), WaitMsecs);

    // Student 2's machine goes down; the lesson goes on and it comes back.
    students[2]->kill();
    teacher.send(QStringLiteral("publish 2"));
    QTRY_COMPARE_WITH_TIMEOUT(students[1]->items(1), itemsUpTo(5), WaitMsecs);
    students[2] = std::make_unique<Peer>(withRole(broker, QStringLiteral("student"), 2));
    QTRY_COMPARE_WITH_TIMEOUT(students[2]->items(2), itemsUpTo(5), WaitMsecs);

    // The broker restarts; what the teacher publishes meanwhile waits for it.
    redis.stop();
    teacher.send(QStringLiteral("publish 1"));
    QTest::qWait(300);
    QVERIFY2(redis.start(), qPrintable(redis.output()));
    teacher.send(QStringLiteral("publish 1"));
    for (int seat : {1, 2, 3})
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(7), WaitMsecs);

    // A late joiner reads from the lesson's add on.
    students[4] = std::make_unique<Peer>(withRole(broker, QStringLiteral("student"), 4));
    QTRY_COMPARE_WITH_TIMEOUT(students[4]->items(4), itemsUpTo(7), WaitMsecs);
    teacher.send(QStringLiteral("publish 1"));
    for (int seat : {1, 2, 3, 4}) {
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(8), WaitMsecs);
        students[seat]->send(QStringLiteral("answer"));
    }
    // The engine student's script has found the lesson in its page when it goes on to
    // answer; what it says when it fails tells why.
    QVERIFY2(engineStudent.waitFor(QStringLiteral("step 5: click")), qPrintable(engineStudent.errors()));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 5, WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    QCOMPARE(answers, QStringList({
                          QStringLiteral(R"({"items":[{"answer":{"option":"yes","revision":8,"student":"Student 5"},"seat":5}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":1},"seat":1}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":2},"seat":2}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":3},"seat":3}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":4},"seat":4}]})"),
                      }));

    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2, 3, 4})
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
    // Nothing came twice: every page saw each item once, the lesson's pages only one add.
    for (int seat : {1, 2, 3, 4}) {
        QCOMPARE(students[seat]->items(seat), itemsUpTo(8));
        QCOMPARE(students[seat]->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
    }
    QCOMPARE(teacher.lines(QStringLiteral("answer ")).size(), 5);

    // The engine student's script read its page's items and saw the end; its recording
    // shows nothing came twice up to the end either.
    const int engineStatus = engineStudent.exitCode();
    QVERIFY2(engineStatus == 0, qPrintable(engineStudent.errors()));
    QVERIFY(engineStudent.waitFor(QStringLiteral("the lesson script ran to its end")));
    const HandedToPage handed = handedToPage(recording, EngineWindow);
    QCOMPARE(handed.calls.count(QLatin1String(Protocol::AddedCall)), 1);
    QCOMPARE(handed.calls.value(handed.calls.size() - 1), QLatin1String(Protocol::RemovedCall));
    QCOMPARE(compact(handed.items), itemsUpTo(8));
}

void tst_BrokerLesson::refusesAnUnusableBroker_data()
{
    // In the address, %1 is a broker that wants "right-secret", %2 a port nobody listens on.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("environmentPassword");
    QTest::addColumn<QString>("message");

    QTest::newRow("nothing listens at the address")
        << "redis://127.0.0.1:%2" << QByteArray("{}") << QString()
        << "tamsel-devhost: cannot reach the broker at redis://127.0.0.1:%2: Connection refused";
    QTest::newRow("wrong password in the settings file")
        << "%1" << QByteArray(R"({"brokerPassword":"guessed-secret"})") << QString()
        << "tamsel-devhost: the broker at %1 refused the credentials: WRONGPASS invalid username-password pair or user is disabled.";
    QTest::newRow("wrong user and password from the environment")
        << "%1" << QByteArray(R"({"brokerUser":"nobody"})") << "guessed-secret"
        << "tamsel-devhost: the broker at %1 refused the credentials: WRONGPASS invalid username-password pair or user is disabled.";
    QTest::newRow("no credentials for a broker that wants them")
        << "%1" << QByteArray("{}") << QString()
        << "tamsel-devhost: the broker at %1 wants credentials: set brokerUser and brokerPassword in the settings file, or TAMSEL_BROKER_USER and TAMSEL_BROKER_PASSWORD";
    QTest::newRow("credentials in the address")
        << "redis://default:guessed-secret@127.0.0.1:%2" << QByteArray("{}") << QString()
        << "tamsel-devhost: the broker's address must not hold a user or password: put them in the settings file or in TAMSEL_BROKER_USER and TAMSEL_BROKER_PASSWORD";
    QTest::newRow("plain redis:// to another machine, without --allow-plaintext-broker")
        << "redis://192.0.2.7:6379" << QByteArray(R"({"brokerPassword":"guessed-secret"})") << QString()
        << "tamsel-devhost: redis://192.0.2.7 would send the broker's password and every lesson in the clear over the "
           "network: use rediss:// (TLS), or give --allow-plaintext-broker on a network you trust";
    QTest::newRow("not a redis address")
        << "http://127.0.0.1:%2" << QByteArray("{}") << QString()
        << "tamsel-devhost: the broker's address must look like redis://HOST:PORT or rediss://HOST:PORT";
}

// The dev host says why and stops with status 2 before it opens a window; no password
// it was given is repeated.
void tst_BrokerLesson::refusesAnUnusableBroker()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, settings);
    QFETCH(QString, environmentPassword);
    QFETCH(QString, message);

    RedisServer redis({QStringLiteral("--requirepass"), QStringLiteral("right-secret")});
    QVERIFY(redis.start());
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString deadPort = QString::number(probe.serverPort());
    probe.close();
    for (QString *text : {&address, &message})
        text->replace(QLatin1String("%1"), redis.address()).replace(QLatin1String("%2"), deadPort);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("classroom.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(settings);
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.remove(QStringLiteral("TAMSEL_BROKER_USER"));
    environment.remove(QStringLiteral("TAMSEL_BROKER_PASSWORD"));
    if (!environmentPassword.isEmpty())
        environment.insert(QStringLiteral("TAMSEL_BROKER_PASSWORD"), environmentPassword);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH),
                  {QStringLiteral("--settings"), file.fileName(), QStringLiteral("--broker"), address,
                   QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"), QStringLiteral("teacher"),
                   QStringLiteral("--start")});
    QVERIFY(process.waitForFinished(WaitMsecs));
    const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(errors, message);
    QVERIFY(output.isEmpty());
    QVERIFY(!(errors + output).contains(QLatin1String("guessed-secret")));
}

void tst_BrokerLesson::refusalsNameTheSeatsAndTheLesson_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("lesson");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // %1 is the broker's address.
    QTest::newRow("seat 3's credentials on seat 1")
        << "seat-3" << Lesson << 2
        << "tamsel-devhost: the broker at %1 refused to read tamsel:{maths-7b}:answers:1: NOPERM this user has no "
           "permissions to access one of the keys used as arguments (user \"tamsel-seat-3\"'s credentials are for seat "
           "3, and this process plays seat 1: use its seat's credentials, or --seat to match them)";
    // The run goes on (status 0 stands for that), as the teacher may start the lesson
    // later, but says what it waits for.
    QTest::newRow("a misspelt lesson name")
        << "seat-1" << "maths-7c" << 0
        << "tamsel-devhost: lesson \"maths-7c\" has nothing on the broker at %1 yet: its windows open once its teacher "
           "starts it; is its name spelt as the teacher's?";
}

// A student's process with the credentials run-broker.sh made for its seats. One that may
// go on is stopped once it has said its line.
void tst_BrokerLesson::refusalsNameTheSeatsAndTheLesson()
{
    QFETCH(QString, user);
    QFETCH(QString, lesson);
    QFETCH(int, status);
    QFETCH(QString, message);

    RoleBroker broker(QStringLiteral("1,2,3"));
    QString why;
    QVERIFY2(broker.start(&why), qPrintable(why));
    QTemporaryDir dir;
    QFile settings(dir.filePath(QStringLiteral("classroom.json")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject{{QStringLiteral("brokerUser"), broker.user(user)}}).toJson());
    settings.close();
    QProcessEnvironment environment = offscreenEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.insert(QStringLiteral("TAMSEL_BROKER_PASSWORD"), broker.password(user));
    PeerProcess student(QStringLiteral(TAMSEL_DEVHOST_PATH),
                        {QStringLiteral("--settings"), settings.fileName(), QStringLiteral("--broker"),
                         broker.redis().address(), QStringLiteral("--lesson"), lesson, QStringLiteral("--role"),
                         QStringLiteral("student"), QStringLiteral("--seat"), QStringLiteral("1"),
                         QStringLiteral("--students"), QStringLiteral("1")},
                        environment);
    const QString expected = message.arg(broker.redis().address());
    QString errors;
    QVERIFY(waitUntil([&] {
        errors += student.errors();
        return errors.contains(expected) || !student.isRunning();
    }, WaitMsecs));
    errors += student.errors();
    QVERIFY2(errors.contains(expected), qPrintable(errors));
    QVERIFY(!errors.contains(broker.password(user)));
    if (status != 0)
        QCOMPARE(student.exitCode(WaitMsecs), status);
    else
        QVERIFY(student.isRunning());
}

QTEST_MAIN(tst_BrokerLesson)
#include "tst_brokerlesson.moc"
