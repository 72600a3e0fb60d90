// A lesson across processes over a real redis-server: one teacher, students that come late,
// are killed and come back, and a broker that restarts mid-lesson.
#include "peerprocess.h"
#include "redisserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int WaitMsecs = 15000;
const QString Lesson = QStringLiteral("maths-7b");

// One dev host process with engine-less pages, driven a command a line.
class Peer : public PeerProcess
{
public:
    explicit Peer(const QStringList &arguments)
        : PeerProcess(QStringLiteral(TAMSEL_BROKER_PEER), arguments)
    {
    }

    bool waitFor(const QString &line) { return PeerProcess::waitFor(line, WaitMsecs); }
    // The items the seat's page holds, as it last said.
    QString items(int seat) const
    {
        const QStringList said = lines(QStringLiteral("items %1 ").arg(seat));
        return said.isEmpty() ? QString() : said.constLast();
    }
};

QStringList networked(const RedisServer &redis, const QString &role, int seat = 1)
{
    QStringList arguments{QStringLiteral("--broker"), redis.address(), QStringLiteral("--lesson"), Lesson,
                          QStringLiteral("--role"), role};
    if (role == QLatin1String("student"))
        arguments << QStringLiteral("--seat") << QString::number(seat);
    return arguments;
}

// What every student page holds at the end: each item once, in order.
QString itemsUpTo(int last)
{
    QJsonArray items;
    for (int revision = 1; revision <= last; ++revision)
        items.append(QJsonObject{{QStringLiteral("options"), QJsonArray{QStringLiteral("yes")}},
                                 {QStringLiteral("question"), QStringLiteral("Q%1").arg(revision)},
                                 {QStringLiteral("revision"), revision}});
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

} // namespace

class tst_BrokerLesson : public QObject
{
    Q_OBJECT

private slots:
    void lessonAcrossProcesses();
    void refusesAnUnusableBroker_data();
    void refusesAnUnusableBroker();
};

void tst_BrokerLesson::lessonAcrossProcesses()
{
    RedisServer redis;
    QVERIFY(redis.start());

    std::unique_ptr<Peer> students[5];
    for (int seat : {1, 2, 3}) {
        students[seat] = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), seat));
        QVERIFY(students[seat]->waitFor(QStringLiteral("ready")));
    }
    Peer teacher(networked(redis, QStringLiteral("teacher")));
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
    students[2] = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), 2));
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
    students[4] = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), 4));
    QTRY_COMPARE_WITH_TIMEOUT(students[4]->items(4), itemsUpTo(7), WaitMsecs);
    teacher.send(QStringLiteral("publish 1"));
    for (int seat : {1, 2, 3, 4}) {
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(8), WaitMsecs);
        students[seat]->send(QStringLiteral("answer"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 4, WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    QCOMPARE(answers, QStringList({
                          QStringLiteral(R"({"items":[{"answer":{"seat":1}}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":2}}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":3}}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":4}}]})"),
                      }));

    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2, 3, 4})
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
    // Nothing came twice: every page saw each item once, the lesson's pages only one add.
    for (int seat : {1, 2, 3, 4}) {
        QCOMPARE(students[seat]->items(seat), itemsUpTo(8));
        QCOMPARE(students[seat]->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
    }
    QCOMPARE(teacher.lines(QStringLiteral("answer ")).size(), 4);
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
        << "the broker's address must not hold a user or password: put them in the settings file or in TAMSEL_BROKER_USER and TAMSEL_BROKER_PASSWORD";
    QTest::newRow("not a redis address")
        << "http://127.0.0.1:%2" << QByteArray("{}") << QString()
        << "the broker's address must look like redis://HOST:PORT";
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

QTEST_MAIN(tst_BrokerLesson)
#include "tst_brokerlesson.moc"
