// What the broker connection does with a broker that misbehaves: replies beyond every
// bound, a server that takes the connection and never answers, one that stalls mid-lesson,
// and one that keeps failing. The bounds hold without buffering what a header announces,
// every stall is noticed and shown, and the pause between tries grows.
#include "brokersettings.h"
#include "brokerstatus.h"
#include "devhostcheck.h"
#include "fakebroker.h"
#include "peerprocess.h"
#include "redisconnection.h"
#include "redisserver.h"
#include "redistransport.h"
#include "relay/lessonkeys.h"
#include "streamreply.h"
#include "tamselprotocol.h"
#include "transportwatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <hiredis/hiredis.h>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int WaitMsecs = 15000;
// Short deadlines keep the stall tests short: the blocked read's second, and some.
constexpr int ReplyMsecs = 1500;
constexpr int PingMsecs = 200;
const QString Lesson = QStringLiteral("physics-2");

// A figure of this process's memory, in KiB: "VmRSS" what it holds, "VmPeak" the most
// address space it ever took, untouched allocations included.
qint64 memoryKib(const char *figure)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(figure)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

qint64 residentKib()
{
    return memoryKib("VmRSS");
}

BrokerSettings settingsFor(const QString &address, BrokerSettings::Role role)
{
    BrokerSettings settings;
    QString problem;
    settings.setAddress(address, &problem);
    settings.setLesson(Lesson, &problem);
    settings.setRole(QLatin1String(role == BrokerSettings::Role::Teacher ? "teacher" : "student"), &problem);
    settings.link.replyMsecs = ReplyMsecs;
    settings.link.pingMsecs = PingMsecs;
    return settings;
}

QJsonObject addMessage()
{
    return QJsonObject{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::AddType)},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray()}}}};
}

QJsonObject changeMessage(int revision)
{
    return QJsonObject{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::ChangeType)},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("revision"), revision}}}};
}

// A range of one entry whose message makes the reply total bytes long, its headers
// included; body is the message's length.
QByteArray rangeReplyOf(qint64 total, qint64 *body)
{
    const QByteArray head = "*1\r\n*2\r\n$3\r\n1-1\r\n*2\r\n$7\r\nmessage\r\n";
    for (int digits = 1; digits < 12; ++digits) {
        *body = total - head.size() - (digits + 3) - 2;
        if (QByteArray::number(*body).size() == digits)
            return head + '$' + QByteArray::number(*body) + "\r\n" + QByteArray(int(*body), 'm') + "\r\n";
    }
    return {};
}

// A real broker that stops in its tracks, as a machine that hangs: connections are still
// taken by the kernel, and nothing is answered.
void pauseServer(const RedisServer &redis, bool paused)
{
    ::kill(pid_t(redis.processId()), paused ? SIGSTOP : SIGCONT);
}

} // namespace

class tst_BrokerReplies : public QObject
{
    Q_OBJECT

private slots:
    void unusableReply_data();
    void unusableReply();
    void replyInParts_data();
    void replyInParts();
    void idleConnectionStalls();
    void dribbledReplyMeetsItsDeadline_data();
    void dribbledReplyMeetsItsDeadline();
    void neverAnswers_data();
    void neverAnswers();
    void stallMidLesson();
    void backoffGrows_data();
    void backoffGrows();
    void backoffStartsShortAfterRealWork();
};

void tst_BrokerReplies::unusableReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("filler");
    QTest::addColumn<qint64>("replyChars");
    QTest::addColumn<QString>("why");
    // Whether the command got its reply before the connection went.
    QTest::addColumn<bool>("answered");

    const qint64 standard = BrokerLink::DefaultReplyChars;
    const QString bound = QString::number(BrokerLink{}.replyBytes());
    // What the header promises is sent for a while, more than the bound: it must not be read.
    QTest::newRow("a 2 GB bulk length")
        << QByteArray("$2000000000\r\n") << qint64(256) * 1024 * 1024 << standard
        << QStringLiteral("a bulk string of 2000000000 bytes, over the limit of %1 bytes").arg(bound) << false;
    QTest::newRow("an array of 2^31 elements")
        << QByteArray("*2147483648\r\n") << qint64(64) * 1024 * 1024 << standard
        << QStringLiteral("an array of 2147483648 elements, over the limit of %1 bytes").arg(bound) << false;
    QTest::newRow("a bulk string inside an entry over the limit")
        << QByteArray("*1\r\n*2\r\n$3\r\n1-1\r\n*2\r\n$7\r\nmessage\r\n$9000000000000\r\n") << qint64(0) << standard
        << QStringLiteral("a bulk string of 9000000000000 bytes, over the limit of %1 bytes").arg(bound) << false;
    // 1024 characters: 4096 bytes and 64 KiB of framing.
    QTest::newRow("many small parts over the limit")
        << QByteArray("*20000\r\n") + QByteArray(":1\r\n").repeated(20000) << qint64(0) << qint64(1024)
        << QStringLiteral("a reply longer than the limit of 69632 bytes") << false;
    QTest::newRow("a length beyond any number")
        << QByteArray("$99999999999999999999999\r\n") << qint64(0) << standard
        << QStringLiteral("a length header longer than 24 bytes") << false;
    QTest::newRow("a malformed length") << QByteArray("$12x\r\n") << qint64(0) << standard
                                        << QStringLiteral("a malformed length header") << false;
    QTest::newRow("a negative count") << QByteArray("*-5\r\n") << qint64(0) << standard
                                      << QStringLiteral("a malformed length header") << false;
    QTest::newRow("no reply at all") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << qint64(0) << standard
                                     << QStringLiteral("a reply that starts with byte 0x48") << false;
    QTest::newRow("arrays nested too deep")
        << QByteArray("*1\r\n").repeated(8) + ":1\r\n" << qint64(0) << standard
        << QStringLiteral("arrays nested deeper than 7") << false;
    // The parser makes room for each array as its header comes: 40 million pointers an array,
    // seven deep, would take 2 GiB before a byte of the elements arrived.
    QTest::newRow("nested arrays each declaring 40 million elements")
        << QByteArray("*40000000\r\n").repeated(7) << qint64(0) << standard
        << QStringLiteral("a reply that declares more than 1048576 elements") << false;
    QTest::newRow("nested arrays declaring more elements together than a reply may")
        << QByteArray("*600000\r\n").repeated(7) << qint64(0) << standard
        << QStringLiteral("a reply that declares more than 1048576 elements") << false;
    QTest::newRow("a reply no command asked for")
        << QByteArray("+PONG\r\n+PONG\r\n") << qint64(0) << standard
        << QStringLiteral("a reply no command asked for") << true;
}

// The connection is dropped with the reason as soon as the header shows the reply cannot be
// used; the command's handler hears of it, and the process does not grow by what was sent.
void tst_BrokerReplies::unusableReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(qint64, filler);
    QFETCH(qint64, replyChars);
    QFETCH(QString, why);
    QFETCH(bool, answered);

    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.reply("PING", reply);
    broker.follow("PING", filler);
    const qint64 before = residentKib();
    const qint64 peakBefore = memoryKib("VmPeak");

    BrokerLink link;
    link.replyChars = replyChars;
    RedisConnection connection;
    QStringList lost;
    QObject::connect(&connection, &RedisConnection::lost, [&lost](const QString &reason) { lost.append(reason); });
    bool connected = false;
    QObject::connect(&connection, &RedisConnection::connected, [&connected] { connected = true; });
    QVERIFY(connection.open(QStringLiteral("127.0.0.1"), broker.port(), link));
    QTRY_VERIFY_WITH_TIMEOUT(connected, WaitMsecs);
    int handled = 0;
    bool gotReply = true;
    connection.command({"PING"}, [&](redisReply *r) {
        ++handled;
        gotReply = r != nullptr;
    });
    QTRY_COMPARE_WITH_TIMEOUT(lost, QStringList{QStringLiteral("unusable reply from the broker: %1").arg(why)}, WaitMsecs);
    QCOMPARE(handled, 1);
    QCOMPARE(gotReply, answered);
    QVERIFY(!connection.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(broker.allGone(), WaitMsecs);
    // The fake writes its filler a chunk at a time as it leaves: what left was not kept.
    QVERIFY2(broker.filler() < filler || filler == 0, qPrintable(QString::number(broker.filler())));
    const qint64 grown = residentKib() - before;
    QVERIFY2(grown < 48 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    const qint64 peakGrown = memoryKib("VmPeak") - peakBefore;
    QVERIFY2(peakGrown < 256 * 1024, qPrintable(QStringLiteral("took %1 KiB more address space").arg(peakGrown)));
}

void tst_BrokerReplies::replyInParts_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("part");
    QTest::addColumn<bool>("fits");

    // 1024 characters: 4096 bytes and 64 KiB of framing.
    const qint64 bound = 69632;
    QTest::newRow("at the bound, whole") << bound << 0 << true;
    QTest::newRow("at the bound, 1000 bytes a part") << bound << 1000 << true;
    QTest::newRow("at the bound, 7 bytes a part") << bound << 7 << true;
    QTest::newRow("a byte over the bound, whole") << bound + 1 << 0 << false;
    QTest::newRow("a byte over the bound, 1000 bytes a part") << bound + 1 << 1000 << false;
}

// A reply as long as the bound, as the socket hands it over in parts, reaches its handler
// whole and the reply after it follows; a byte longer, and the handler hears the entry the
// reply began with, so that a read can pass it.
void tst_BrokerReplies::replyInParts()
{
    QFETCH(qint64, total);
    QFETCH(int, part);
    QFETCH(bool, fits);

    qint64 body = 0;
    const QByteArray range = rangeReplyOf(total, &body);
    QCOMPARE(range.size(), int(total));
    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.reply("XRANGE", range);
    broker.reply("PING", "+PONG\r\n");
    if (part > 0)
        broker.drip(0, part);
    BrokerLink link;
    link.replyChars = 1024;
    QCOMPARE(link.replyBytes(), qint64(69632));
    RedisConnection connection;
    QString lost;
    QObject::connect(&connection, &RedisConnection::lost, [&lost](const QString &reason) { lost = reason; });
    QVERIFY(connection.open(QStringLiteral("127.0.0.1"), broker.port(), link));
    bool heard = false;
    QVector<StreamEntry> entries;
    QByteArrayList leading;
    connection.command({"XRANGE", "tamsel:lesson:x", "-", "+"}, [&](redisReply *r) {
        heard = true;
        QString problem;
        if (r)
            QVERIFY(StreamReply::readEntries(r, StreamReply::DefaultEntryBytes, &entries, &problem));
        else if (const QByteArrayList *longReply = connection.longReply())
            leading = *longReply;
    });
    int pings = 0;
    bool ponged = false;
    connection.command({"PING"}, [&](redisReply *r) {
        ++pings;
        ponged = r && r->type == REDIS_REPLY_STATUS && QByteArray(r->str, int(r->len)) == "PONG";
        QVERIFY(!connection.longReply());
    });
    QTRY_VERIFY_WITH_TIMEOUT(heard && pings == 1, WaitMsecs);
    if (fits) {
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).id, QByteArray("1-1"));
        QCOMPARE(entries.at(0).field("message"), QByteArray(int(body), 'm'));
        QVERIFY(ponged);
        QCOMPARE(lost, QString());
        QVERIFY(connection.isOpen());
    } else {
        QVERIFY(entries.isEmpty());
        QCOMPARE(leading, QByteArrayList({"1-1", "message"}));
        QVERIFY(!ponged);
        QCOMPARE(lost, QStringLiteral("unusable reply from the broker: a bulk string of %1 bytes, over the limit of "
                                      "69632 bytes")
                           .arg(body));
        QVERIFY(!connection.isOpen());
    }
}

// A connection with nothing to do checks the broker now and then: one that stops answering
// is lost with a line that says so.
void tst_BrokerReplies::idleConnectionStalls()
{
    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.reply("PING", "+PONG\r\n");
    // The command of ours, and the first check of the connection's own.
    broker.stallAfter(2);
    BrokerLink link;
    link.replyMsecs = ReplyMsecs;
    link.pingMsecs = PingMsecs;
    RedisConnection connection;
    QString lost;
    QObject::connect(&connection, &RedisConnection::lost, [&lost](const QString &reason) { lost = reason; });
    QVERIFY(connection.open(QStringLiteral("127.0.0.1"), broker.port(), link));
    bool answered = false;
    connection.command({"PING"}, [&answered](redisReply *r) { answered = r && r->type == REDIS_REPLY_STATUS; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(lost, QStringLiteral("the broker stopped answering: no reply to PING within 1500 ms"),
                              WaitMsecs);
    QCOMPARE(broker.commands(), QList<QByteArray>({"PING", "PING", "PING"}));
}

// A reply dribbled a byte at a time, each byte well within the deadline, after a header
// that promises far more: the deadline holds for the whole reply, so the broker cannot
// keep the connection by sending a byte now and then.
void tst_BrokerReplies::dribbledReplyMeetsItsDeadline_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("dripMsecs");
    QTest::newRow("100 MB announced, a byte a second")
        << QByteArray("$100000000\r\n") + QByteArray(64, 'x') << 1000;
    QTest::newRow("a short reply, a byte every 150 ms")
        << QByteArray("$40\r\n") + QByteArray(40, 'x') + "\r\n" << 150;
}

void tst_BrokerReplies::dribbledReplyMeetsItsDeadline()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, dripMsecs);
    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.reply("GET", reply);
    broker.drip(dripMsecs);
    BrokerLink link;
    link.replyMsecs = ReplyMsecs;
    RedisConnection connection;
    QString lost;
    QObject::connect(&connection, &RedisConnection::lost, [&lost](const QString &reason) { lost = reason; });
    QVERIFY(connection.open(QStringLiteral("127.0.0.1"), broker.port(), link));
    QElapsedTimer clock;
    bool heard = false;
    QByteArray got;
    connection.command({"GET", "key"}, [&](redisReply *r) {
        heard = true;
        got = r ? QByteArray("a reply") : QByteArray("no reply");
    });
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(heard, WaitMsecs);
    const qint64 took = clock.elapsed();
    QCOMPARE(got, QByteArray("no reply"));
    QCOMPARE(lost, QStringLiteral("the broker stopped answering: no reply to GET within %1 ms").arg(ReplyMsecs));
    // The deadline counts from the command; a turn of a busy event loop is the slack.
    QVERIFY2(took >= ReplyMsecs - 50 && took < ReplyMsecs + 1000, qPrintable(QString::number(took)));
}

void tst_BrokerReplies::neverAnswers_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("replyMsecs");
    QTest::newRow("no credentials: the first read, the default deadline")
        << QString() << QByteArray("{}") << QStringLiteral("XLEN") << BrokerLink::DefaultReplyMsecs;
    QTest::newRow("credentials: the login, a deadline from the settings")
        << QStringLiteral("guessed-secret") << QByteArray(R"({"brokerReplyMsecs":2000})") << QStringLiteral("AUTH") << 2000;
}

// A server that takes the connection and never answers: the dev host says so and stops
// with status 2, well within ten seconds, before any window opens.
void tst_BrokerReplies::neverAnswers()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, settings);
    QFETCH(QString, command);
    QFETCH(int, replyMsecs);

    FakeBroker broker;
    QVERIFY(broker.listen());
    broker.neverAnswer();
    const DevHostCheck check
        = runDevHost(settings,
                     {QStringLiteral("--broker"), broker.address(), QStringLiteral("--lesson"), Lesson,
                      QStringLiteral("--role"), QStringLiteral("student"), QStringLiteral("--start")},
                     password, 10000);
    QVERIFY2(check.finished, "the dev host still waits after 10 s");
    QCOMPARE(check.status, 2);
    QCOMPARE(check.errors,
             QStringLiteral("tamsel-devhost: lost the broker at %1: the broker stopped answering: no reply to %2 within %3 ms")
                 .arg(broker.address(), command).arg(replyMsecs));
    QVERIFY(check.output.isEmpty());
    QCOMPARE(broker.commands().value(0), command.toLatin1());
}

// The broker hangs mid-lesson: both processes notice within the deadline and show it, try
// again with a growing pause while it hangs, say they are back once it answers again, and
// what the teacher published meanwhile arrives.
void tst_BrokerReplies::stallMidLesson()
{
    RedisServer redis;
    QVERIFY(redis.start());
    RedisTransport teacher(settingsFor(redis.address(), BrokerSettings::Role::Teacher));
    RedisTransport student(settingsFor(redis.address(), BrokerSettings::Role::Student));
    BrokerStatus status(&student, Lesson);
    States studentStates(&student);
    QList<LessonEntry> arrived;
    QObject::connect(&student, &LessonTransport::entryArrived,
                     [&arrived](const LessonEntry &entry) { arrived.append(entry); });
    LogLines log("tamsel.devhost.broker");
    teacher.start();
    student.start();
    teacher.publish(LessonEntry::Kind::Add, addMessage());
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 1, WaitMsecs);

    pauseServer(redis, true);
    teacher.publish(LessonEntry::Kind::Change, changeMessage(1));
    QTRY_VERIFY_WITH_TIMEOUT(studentStates.pauses().size() >= 3, WaitMsecs);
    const States::Seen first = studentStates.retries().constFirst();
    QVERIFY2(first.detail.startsWith(QLatin1String("the broker stopped answering: no reply to ")), qPrintable(first.detail));
    QVERIFY2(status.text().startsWith(QStringLiteral("Lesson %1: broker connection lost: the broker stopped answering").arg(Lesson)),
             qPrintable(status.text()));
    QCOMPARE(studentStates.pauses().mid(0, 3), QList<int>({200, 400, 800}));

    pauseServer(redis, false);
    const QString back = QStringLiteral("%1 (reconnected)").arg(redis.address());
    QTRY_VERIFY_WITH_TIMEOUT(studentStates.has(RedisTransport::State::Connected, back), WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 2, WaitMsecs);
    QCOMPARE(arrived.at(1).message, changeMessage(1));
    QCOMPARE(status.text(), QStringLiteral("Lesson %1 over %2").arg(Lesson, back));
    QVERIFY2(log.lines().contains(QStringLiteral("reconnected to the broker at %1").arg(redis.address())),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    // The teacher was stalled as well, and came back as well.
    QCOMPARE(teacher.state(), RedisTransport::State::Connected);
    QCOMPARE(teacher.pendingWrites(), 0);
}

void tst_BrokerReplies::backoffGrows_data()
{
    QTest::addColumn<bool>("listening");
    // Given: a fake broker answers every read of the lesson so.
    QTest::addColumn<QByteArray>("readReply");
    QTest::newRow("nothing listens at the address") << false << QByteArray();
    // It takes the login, and every read fails: the lesson's key holds no stream.
    QTest::newRow("a broker that refuses every read") << true << QByteArray();
    // Replies that are no error and still cannot be used: no real work either.
    QTest::newRow("every read answered with an empty entry")
        << true << QByteArray("*1\r\n*2\r\n$3\r\n1-1\r\n*0\r\n");
    QTest::newRow("every read answered with a number") << true << QByteArray(":7\r\n");
}

// A broker that keeps failing is tried ever more rarely, from 200 ms up to 5 s, each pause
// as long as its line says.
void tst_BrokerReplies::backoffGrows()
{
    QFETCH(bool, listening);
    QFETCH(QByteArray, readReply);

    RedisServer redis;
    FakeBroker fake;
    QVERIFY(redis.start());
    QString address = redis.address();
    if (!readReply.isEmpty()) {
        QVERIFY(fake.listen());
        fake.reply("XREVRANGE", readReply);
        address = fake.address();
    } else if (listening) {
        RedisConnection setter;
        QVERIFY(setter.open(QStringLiteral("127.0.0.1"), redis.port()));
        bool set = false;
        setter.command({"SET", LessonKeys::lesson(Lesson), "no stream"}, [&set](redisReply *r) { set = r != nullptr; });
        QTRY_VERIFY_WITH_TIMEOUT(set, WaitMsecs);
    } else {
        redis.stop();
    }
    RedisTransport student(settingsFor(address, BrokerSettings::Role::Student));
    States states(&student);
    LogLines log("tamsel.devhost.broker");
    student.start();
    QTRY_VERIFY_WITH_TIMEOUT(states.pauses().size() >= 6, WaitMsecs);
    QCOMPARE(states.pauses().mid(0, 6), QList<int>({200, 400, 800, 1600, 3200, 5000}));
    const QList<States::Seen> retries = states.retries();
    // A timer may fire up to 5 % early.
    for (int i = 1; i < 6; ++i)
        QVERIFY2(retries.at(i).msecs - retries.at(i - 1).msecs >= states.pauses().at(i - 1) * 95 / 100,
                 qPrintable(QStringLiteral("retry %1 came too soon").arg(i)));
    const QStringList retryLines = log.lines().filter(QStringLiteral("- retrying in"));
    QVERIFY2(retryLines.value(0).endsWith(QLatin1String("- retrying in 200 ms")), qPrintable(log.lines().join('\n')));
    QVERIFY(!states.has(RedisTransport::State::Connected, QStringLiteral("%1 (reconnected)").arg(address)));
    // Over the time the six pauses took, a connection each try and no more: 2 a try.
    if (!readReply.isEmpty())
        QVERIFY2(fake.connections() <= 2 * (retries.size() + 1), qPrintable(QString::number(fake.connections())));
}

// Once a broker that came back has done real work again, the pause before the next try
// starts at 200 ms again, however long it had grown while the broker was away.
void tst_BrokerReplies::backoffStartsShortAfterRealWork()
{
    RedisServer redis;
    QVERIFY(redis.start());
    const QString address = redis.address();
    RedisTransport student(settingsFor(address, BrokerSettings::Role::Student));
    States states(&student);
    student.start();
    QTRY_VERIFY_WITH_TIMEOUT(states.has(RedisTransport::State::Connected, address), WaitMsecs);

    redis.stop();
    QTRY_VERIFY_WITH_TIMEOUT(states.pauses().size() >= 4, WaitMsecs);
    QCOMPARE(states.pauses().mid(0, 4), QList<int>({200, 400, 800, 1600}));
    QVERIFY(redis.start());
    // Said once a reply came on the new connection, which is the real work.
    QTRY_VERIFY_WITH_TIMEOUT(states.has(RedisTransport::State::Connected, address + QStringLiteral(" (reconnected)")),
                             WaitMsecs);

    const int before = states.pauses().size();
    redis.stop();
    QTRY_VERIFY_WITH_TIMEOUT(states.pauses().size() > before, WaitMsecs);
    QCOMPARE(states.pauses().at(before), 200);
}

QTEST_MAIN(tst_BrokerReplies)
#include "tst_brokerreplies.moc"
