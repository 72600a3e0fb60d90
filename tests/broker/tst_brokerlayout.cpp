// Where a lesson's keys live: all in one slot, so that a lesson runs on one node of a Redis
// Cluster, the teacher's one read over every seat and a student machine's one delete of its
// seats included; and processes of the earlier keys' version refused at start, not half served.
#include "boundedbroker.h"
#include "brokerclient.h"
#include "brokerfiles.h"
#include "lessonfixture.h"
#include "rediscluster.h"
#include "relay/lessonkeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// The nodes run-broker.sh --cluster started in folder, stopped with the test.
struct ScriptNodes
{
    QString folder;
    ~ScriptNodes()
    {
        const QDir dir(folder);
        for (const QString &node : dir.entryList({QStringLiteral("node-*")}, QDir::Dirs)) {
            QFile file(dir.filePath(node + QStringLiteral("/redis.pid")));
            const int pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        }
    }
};

QString credential(const QString &file, const char *key)
{
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(settings.readAll()).object().value(QLatin1String(key)).toString();
}

} // namespace

class tst_BrokerLayout : public QObject
{
    Q_OBJECT

private slots:
    void lessonOfAKey_data();
    void lessonOfAKey();
    void keysShareASlot();
    void lessonOnACluster();
    void refusesTheEarlierLayout_data();
    void refusesTheEarlierLayout();
    void refusesUsersOfTheEarlierLayout();
    void scriptStartsACluster_data();
    void scriptStartsACluster();
};

// The broker's hint lists the lessons it holds by their streams' names: only a lesson's
// own stream names one.
void tst_BrokerLayout::lessonOfAKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("lesson");

    QTest::newRow("a lesson's stream") << LessonKeys::lesson(Lesson) << Lesson;
    QTest::newRow("a name with braces and colons") << LessonKeys::lesson(QStringLiteral("a:{b}")) << "a:{b}";
    QTest::newRow("a seat's answers") << LessonKeys::answers(Lesson, 3) << QString();
    QTest::newRow("an empty name") << LessonKeys::lesson(QString()) << QString();
    QTest::newRow("the earlier version's stream") << LessonKeys::earlierLayout(Lesson, 1).first() << QString();
    QTest::newRow("the stream's name cut short") << LessonKeys::lesson(Lesson).chopped(1) << QString();
    QTest::newRow("another program's key") << QByteArray("session:{maths-7b}:lesson") << QString();
}

void tst_BrokerLayout::lessonOfAKey()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, lesson);

    QCOMPARE(LessonKeys::lessonOf(key), lesson);
}

// The slot is the hash of the tag alone: every key of the lesson, its seats' to the last
// of a room, falls in the slot of its name, and another lesson's elsewhere.
void tst_BrokerLayout::keysShareASlot()
{
    RedisServer redis({QStringLiteral("--cluster-enabled"), QStringLiteral("yes"),
                       QStringLiteral("--cluster-config-file"), QStringLiteral("nodes.conf")});
    QVERIFY(redis.start());
    const auto slotOf = [&](const QByteArray &key) { return RedisCluster::ask(redis.port(), {"CLUSTER", "KEYSLOT", key}); };
    const QByteArray slot = slotOf(LessonKeys::lesson(Lesson));
    QVERIFY2(!slot.isEmpty() && slot.at(0) >= '0' && slot.at(0) <= '9', slot.constData());
    QCOMPARE(slot, slotOf(Lesson.toUtf8()));
    for (int seat : {1, 2, 40, 1000})
        QCOMPARE(slotOf(LessonKeys::answers(Lesson, seat)), slot);
    QVERIFY(slotOf(LessonKeys::lesson(QStringLiteral("history-9a"))) != slot);
}

// A lesson on the node of a 3-primary cluster that holds its slot: the teacher hears three
// seats in one read, two of them one student machine's, which deletes both at the end.
void tst_BrokerLayout::lessonOnACluster()
{
    RedisCluster cluster(3);
    QString why;
    QVERIFY2(cluster.start(&why), qPrintable(why));
    RedisServer *holder = cluster.holderOf(LessonKeys::lesson(Lesson));
    QVERIFY(holder);
    // A node without the lesson's slot sends the process to the one with it: it stops there.
    RedisServer &other = &cluster.node(0) == holder ? cluster.node(1) : cluster.node(0);
    Peer elsewhere(networked(other, QStringLiteral("student"), 1));
    QCOMPARE(elsewhere.exitCode(), 2);
    QVERIFY2(elsewhere.errorText().contains(QStringLiteral("refused to read tamsel:{maths-7b}:lesson: MOVED")),
             qPrintable(elsewhere.errorText()));

    Peer machine(networked(*holder, QStringLiteral("student"), 1) + QStringList{QStringLiteral("--students"), QStringLiteral("2")});
    Peer third(networked(*holder, QStringLiteral("student"), 3));
    QVERIFY2(machine.waitFor(QStringLiteral("ready")), qPrintable(machine.errorText()));
    QVERIFY2(third.waitFor(QStringLiteral("ready")), qPrintable(third.errorText()));
    Peer teacher(networked(*holder, QStringLiteral("teacher")) + QStringList{QStringLiteral("--room"), QStringLiteral("3")});
    QVERIFY2(teacher.waitFor(QStringLiteral("ready")), qPrintable(teacher.errorText()));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 3"));
    for (int seat : {1, 2})
        QTRY_COMPARE_WITH_TIMEOUT(machine.items(seat), itemsUpTo(3), WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(third.items(3), itemsUpTo(3), WaitMsecs);

    machine.send(QStringLiteral("answer"));
    third.send(QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 3, WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    QCOMPARE(answers, QStringList({QStringLiteral(R"({"items":[{"answer":{"seat":1}}]})"),
                                   QStringLiteral(R"({"items":[{"answer":{"seat":2}}]})"),
                                   QStringLiteral(R"({"items":[{"answer":{"seat":3}}]})")}));

    teacher.send(QStringLiteral("end"));
    QVERIFY(machine.waitFor(QStringLiteral("closed")));
    QVERIFY(third.waitFor(QStringLiteral("closed")));
    QTRY_COMPARE_WITH_TIMEOUT(RedisCluster::ask(holder->port(), {"EXISTS", LessonKeys::answers(Lesson, 1),
                                                                 LessonKeys::answers(Lesson, 2)}),
                              QByteArray("0"), WaitMsecs);
    for (Peer *peer : {&machine, &third, &teacher}) {
        QVERIFY2(!peer->errorText().contains(QLatin1String("CROSSSLOT")), qPrintable(peer->errorText()));
        QVERIFY2(!peer->has(QStringLiteral("broker lost")), qPrintable(peer->lines(QStringLiteral("broker lost")).join('\n')));
    }
}

void tst_BrokerLayout::refusesTheEarlierLayout_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("seat");
    // Empty when the process starts.
    QTest::addColumn<QString>("message");

    const QString refused = QStringLiteral("brokerpeer: the broker at %1 holds lesson maths-7b in the keys of an earlier "
                                           "version (%2): its processes would not meet this one; end them and delete "
                                           "the key, or give the lesson another name");
    QTest::newRow("the lesson's stream, to a student")
        << QByteArray("tamsel:lesson:maths-7b") << "student" << 2 << refused.arg("%1", "tamsel:lesson:maths-7b");
    QTest::newRow("the lesson's stream, to the teacher")
        << QByteArray("tamsel:lesson:maths-7b") << "teacher" << 1 << refused.arg("%1", "tamsel:lesson:maths-7b");
    QTest::newRow("the seat's answers, to its student")
        << QByteArray("tamsel:answers:maths-7b:2") << "student" << 2 << refused.arg("%1", "tamsel:answers:maths-7b:2");
    QTest::newRow("another seat's answers") << QByteArray("tamsel:answers:maths-7b:3") << "student" << 2 << QString();
    QTest::newRow("another lesson's stream") << QByteArray("tamsel:lesson:history-9a") << "student" << 2 << QString();
}

// A broker that runs the lesson in the earlier keys: this version's process stops at its
// start with status 2 and says why, rather than write where the others never read.
void tst_BrokerLayout::refusesTheEarlierLayout()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, role);
    QFETCH(int, seat);
    QFETCH(QString, message);

    RedisServer redis;
    QVERIFY(redis.start());
    BrokerClient client;
    QVERIFY(client.open(redis.port()));
    QCOMPARE(client.run({"XADD", key, "*", "message", "{}"}), QStringLiteral("id"));

    Peer peer(networked(redis, role, seat));
    if (message.isEmpty()) {
        QVERIFY2(peer.waitFor(QStringLiteral("ready")), qPrintable(peer.errorText()));
        return;
    }
    QCOMPARE(peer.exitCode(), 2);
    // Its last line: Qt may have said something of its own first.
    QCOMPARE(peer.errorText().trimmed().section(QLatin1Char('\n'), -1), message.arg(redis.address()));
    QVERIFY(!peer.has(QStringLiteral("ready")));
}

// A broker whose users were made for the earlier keys refuses this version's: the process
// stops at its start and names the likely reason.
void tst_BrokerLayout::refusesUsersOfTheEarlierLayout()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile acl(dir.filePath(QStringLiteral("users.acl")));
    QVERIFY(acl.open(QIODevice::WriteOnly));
    acl.write("user default off\n"
              "user tamsel-seat-1 on >seat-secret resetkeys resetchannels -@all +ping +xadd +del +xlen +xrevrange "
              "+xread %R~tamsel:lesson:* %W~tamsel:answers:*:1\n");
    acl.close();
    QFile settings(dir.filePath(QStringLiteral("seat-1.json")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"brokerUser": "tamsel-seat-1", "brokerPassword": "seat-secret"})");
    settings.close();
    QVERIFY(settings.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    RedisServer redis({QStringLiteral("--aclfile"), acl.fileName()});
    QVERIFY(redis.start());

    Peer peer(QStringList{QStringLiteral("--settings"), settings.fileName()} + networked(redis, QStringLiteral("student")));
    QCOMPARE(peer.exitCode(), 2);
    const QString said = peer.errorText().trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(said.startsWith(QStringLiteral("brokerpeer: the broker at %1 refused to read tamsel:{maths-7b}:lesson: NOPERM")
                                 .arg(redis.address())),
             qPrintable(said));
    QVERIFY2(said.endsWith(QLatin1String("; its users are for other lessons, or for the keys of an earlier "
                                                   "version (tamsel:lesson:NAME): make them again with scripts/run-broker.sh")),
             qPrintable(said));
}

void tst_BrokerLayout::scriptStartsACluster_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("scheme");

    QTest::newRow("plain") << QStringList{QStringLiteral("--cluster")} << "redis";
    QTest::newRow("TLS") << QStringList{QStringLiteral("--cluster"), QStringLiteral("--tls")} << "rediss";
}

// run-broker.sh --cluster: six nodes, three primaries each with its replica in step, the
// same users on every node, and a lesson on the address it prints with the credentials it
// wrote.
void tst_BrokerLayout::scriptStartsACluster()
{
    QFETCH(QStringList, options);
    QFETCH(QString, scheme);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("cluster"));
    ScriptNodes nodes{folder};
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(TAMSEL_RUN_BROKER)} + options
                                            + QStringList{QStringLiteral("--seats"), QStringLiteral("1-2"), folder});
    QVERIFY(script.waitForFinished(120000));
    const QString said = QString::fromUtf8(script.readAllStandardOutput());
    QVERIFY2(script.exitCode() == 0, qPrintable(said + script.readAllStandardError()));
    const QString address = said.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(address.startsWith(scheme + QStringLiteral("://127.0.0.1:")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("--broker %1 --lesson maths-7b --role teacher").arg(address)), qPrintable(said));

    // The nodes' replication, seen by the administrator's user over a plain port where
    // there is one; over TLS, the lesson below is what shows the nodes work.
    if (scheme == QLatin1String("redis")) {
        const QString admin = QDir(folder).filePath(QStringLiteral("admin.json"));
        const QStringList ports = said.section(QStringLiteral("The cluster's nodes: "), 1).section(QLatin1Char(' '), 0, 5)
                                      .split(QLatin1Char(' '));
        QCOMPARE(ports.size(), 6);
        int primaries = 0;
        for (const QString &port : ports) {
            AdminClient client;
            QVERIFY(client.open(port.toInt(), credential(admin, "brokerUser"), credential(admin, "brokerPassword")));
            QVERIFY(client.run({"ACL", "USERS"}).contains("tamsel-seats-1-2"));
            if (client.info("replication", "connected_slaves") == 1) {
                ++primaries;
                continue;
            }
            QTRY_VERIFY_WITH_TIMEOUT(client.run({"INFO", "replication"}).contains("master_link_status:up"), WaitMsecs);
        }
        QCOMPARE(primaries, 3);
    }

    const QStringList lesson{QStringLiteral("--broker"), address, QStringLiteral("--lesson"), Lesson};
    Peer machine(QStringList{QStringLiteral("--settings"), QDir(folder).filePath(QStringLiteral("seats-1-2.json"))} + lesson
                 + QStringList{QStringLiteral("--role"), QStringLiteral("student"), QStringLiteral("--seat"),
                               QStringLiteral("1"), QStringLiteral("--students"), QStringLiteral("2")});
    QVERIFY2(machine.waitFor(QStringLiteral("ready")), qPrintable(machine.errorText()));
    Peer teacher(QStringList{QStringLiteral("--settings"), QDir(folder).filePath(QStringLiteral("teacher.json"))} + lesson
                 + QStringList{QStringLiteral("--role"), QStringLiteral("teacher"), QStringLiteral("--room"), QStringLiteral("2")});
    QVERIFY2(teacher.waitFor(QStringLiteral("ready")), qPrintable(teacher.errorText()));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 2"));
    for (int seat : {1, 2})
        QTRY_COMPARE_WITH_TIMEOUT(machine.items(seat), itemsUpTo(2), WaitMsecs);
    machine.send(QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 2, WaitMsecs);
    teacher.send(QStringLiteral("end"));
    QVERIFY(machine.waitFor(QStringLiteral("closed")));
}

QTEST_GUILESS_MAIN(tst_BrokerLayout)
#include "tst_brokerlayout.moc"
