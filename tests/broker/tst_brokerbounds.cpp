// The broker bounds itself with the settings scripts/run-broker.sh writes: a student that
// reads without taking the replies is cut off and the lesson goes on; a broker with no
// room for another connection says so rather than seeming to refuse the credentials.
#include "boundedbroker.h"
#include "honestclass.h"
#include "lessonfixture.h"
#include "relay/brokersettings.h"
#include "relay/lessonkeys.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray LessonKey = LessonKeys::lesson(Lesson);

// A raw connection that sends its commands all at once and never reads a reply, its own
// receive buffer as small as the system allows, so that the replies wait on the broker.
class Flooder
{
public:
    ~Flooder()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    bool open(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int small = 4096;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS)
            return false;
        socklen_t size = sizeof address;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        return true;
    }

    void queue(const QByteArray &bytes) { m_unsent += bytes; }
    // Sends what the socket takes now; false once the broker has closed the connection.
    bool push()
    {
        while (!m_unsent.isEmpty()) {
            const ssize_t sent = ::send(m_socket, m_unsent.constData(), size_t(m_unsent.size()), MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINPROGRESS;
            m_unsent.remove(0, int(sent));
        }
        return true;
    }
    bool sentAll() const { return m_unsent.isEmpty(); }
    // The replies read so far, each a status, an error or a string (as XADD's ids).
    int replies()
    {
        char chunk[65536];
        for (ssize_t got; (got = ::recv(m_socket, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
            m_received.append(chunk, int(got));
        for (int end; (end = m_received.indexOf("\r\n")) >= 0;) {
            const QByteArray line = m_received.left(end);
            if (line.startsWith('$') && line != "$-1") {
                const int after = end + 2 + line.mid(1).toInt() + 2;
                if (m_received.size() < after)
                    break;
                m_received.remove(0, after);
            } else {
                m_received.remove(0, end + 2);
            }
            ++m_replies;
        }
        return m_replies;
    }
    // How the broker's CLIENT LIST names this connection.
    QByteArray address() const { return "addr=127.0.0.1:" + QByteArray::number(m_port) + ' '; }

private:
    int m_socket = -1;
    int m_port = 0;
    QByteArray m_unsent;
    QByteArray m_received;
    int m_replies = 0;
};

qint64 peakRssKiB(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A connection that takes a place on the broker and holds it: the broker has answered it.
// The place may still be another's a moment, such as the connection that saw the broker
// start, until the broker has seen that one close.
bool takePlace(QTcpSocket &socket, int port)
{
    return waitUntil(
        [&] {
            socket.abort();
            socket.connectToHost(QHostAddress::LocalHost, quint16(port));
            if (!socket.waitForConnected(WaitMsecs))
                return false;
            socket.write("PING\r\n");
            return waitUntil([&] { return socket.canReadLine(); }, WaitMsecs) && socket.readLine().startsWith("-NOAUTH");
        },
        WaitMsecs);
}

// The teacher, with a room of four, and honest students on seats 1 to 3; seat 4 is the test's.
bool openClass(HonestClass &lesson, const BoundedBroker &broker, int items)
{
    return lesson.open(
        broker.arguments(QStringLiteral("teacher")),
        [&](int seat) { return broker.arguments(QStringLiteral("student"), seat); }, 4, {1, 2, 3}, items);
}

const QString FullError = QStringLiteral("is full: it takes no more connections (ERR max number of clients reached)");

} // namespace

class tst_BrokerBounds : public QObject
{
    Q_OBJECT

private slots:
    void floodingStudentIsCutOff();
    void floodingSeatLosesItsOwn_data();
    void floodingSeatLosesItsOwn();
    void fullBrokerAtStart();
    void fullBrokerMidLesson();
};

// Seat 4 pipelines a thousand reads of the lesson and never takes a reply. The broker closes
// that connection at its output bound, its memory stays within its own bounds, the
// teacher's stays under 1 GB, and the honest seats' pages end with every item once, in order.
void tst_BrokerBounds::floodingStudentIsCutOff()
{
    BoundedBroker broker({QStringLiteral("--seats"), QStringLiteral("1,2,3,4"), QStringLiteral("--lessons"), Lesson});
    QString why;
    QVERIFY2(broker.start(&why), qPrintable(why));
    AdminClient admin;
    QVERIFY(broker.openAdmin(admin));
    QCOMPARE(admin.setting("maxmemory-policy"), QByteArray("noeviction"));
    const qint64 maxmemory = admin.setting("maxmemory").toLongLong();
    const qint64 clientsBound = admin.setting("maxmemory-clients").toLongLong();
    QVERIFY(maxmemory > 0 && clientsBound > 0);
    QVERIFY2(admin.setting("client-output-buffer-limit").contains("normal 268435456 0 0"),
             admin.setting("client-output-buffer-limit").constData());
    const qint64 before = admin.info("memory", "used_memory");

    HonestClass lesson;
    QVERIFY(openClass(lesson, broker, 30));
    Peer &teacher = *lesson.teacher;
    auto &students = lesson.students;

    // Each read names the lesson's stream fifty times, as anyone may: a short lesson's
    // replies then weigh what a long lesson's would.
    QByteArrayList read{"XREAD", "COUNT", "10000", "STREAMS"};
    for (int i = 0; i < 50; ++i)
        read.insert(4, LessonKey);
    for (int i = 0; i < 50; ++i)
        read.append("0-0");
    Flooder flooder;
    QVERIFY(flooder.open(broker.redis().port()));
    flooder.queue(respCommand({"AUTH", broker.user(QStringLiteral("seat-4")).toUtf8(), broker.password(QStringLiteral("seat-4")).toUtf8()}));
    for (int i = 0; i < 1000; ++i)
        flooder.queue(respCommand(read));
    teacher.send(QStringLiteral("publish 10"));
    qint64 during = 0;
    QString log;
    const bool cutOff = waitUntil(
        [&] {
            flooder.push();
            during = qMax(during, admin.info("memory", "used_memory"));
            log += broker.redis().output();
            return log.contains(QLatin1String("user=tamsel-seat-4"))
                   && !admin.run({"CLIENT", "LIST"}).contains(flooder.address());
        },
        60000);
    QVERIFY2(cutOff, qPrintable(log));
    QVERIFY2(log.contains(QLatin1String("closed ASAP for overcoming of output buffer limits")), qPrintable(log));
    const qint64 peak = admin.info("memory", "used_memory_peak");
    for (int seat : {1, 2, 3})
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(40), WaitMsecs);
    const qint64 after = admin.info("memory", "used_memory");
    qInfo("broker memory: %lld bytes before, %lld at most seen during the flood, %lld at its peak, %lld after; "
          "peak resident set %lld KiB; bound %lld",
          before, during, peak, after, peakRssKiB(broker.redis().processId()), maxmemory + clientsBound);
    QVERIFY2(peak < maxmemory + clientsBound, qPrintable(QString::number(peak)));
    QVERIFY(after < before + 64 * 1024 * 1024);
    const qint64 teacherPeak = peakRssKiB(teacher.processId());
    qInfo("the teacher's peak resident set: %lld KiB", teacherPeak);
    QVERIFY2(teacherPeak > 0 && teacherPeak < 1024 * 1024, qPrintable(QString::number(teacherPeak)));

    // The lesson goes on: the honest answers come, the end reaches every page, and nothing
    // came twice.
    for (int seat : {1, 2, 3})
        students[seat]->send(QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 3, WaitMsecs);
    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2, 3}) {
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
        QCOMPARE(students[seat]->items(seat), itemsUpTo(40));
        QCOMPARE(students[seat]->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
        QCOMPARE(students[seat]->lines(QStringLiteral("open ")).size(), 1);
    }
}

void tst_BrokerBounds::floodingSeatLosesItsOwn_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    // Of the default share, 600 answers and 32 MiB a minute: how many of seat 4's the
    // teacher's page may see at once, and how many more a minute as the share fills again.
    QTest::addColumn<int>("passed");
    QTest::addColumn<double>("perMinute");
    QTest::newRow("300,000 small answers") << 300000 << 16 << 600 << 600.0;
    QTest::newRow("twelve 30 MB answers") << 12 << 30 * 1000 * 1000 << 1 << 32 * 1024 * 1024 / 30e6;
}

// Seat 4 writes answers as fast as the broker takes them, with its own credentials and past
// its process's bounds. The honest seats' pages still end with every item once, in order,
// within 30 s of the flood's start; their answers reach the teacher; the teacher's page sees
// no more of seat 4's than its share, its log says so once, and its memory stays under 1 GB.
void tst_BrokerBounds::floodingSeatLosesItsOwn()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, passed);
    QFETCH(double, perMinute);

    BoundedBroker broker({QStringLiteral("--seats"), QStringLiteral("1,2,3,4"), QStringLiteral("--lessons"), Lesson});
    QString why;
    QVERIFY2(broker.start(&why), qPrintable(why));
    HonestClass lesson;
    QVERIFY(openClass(lesson, broker, 10));
    Peer &teacher = *lesson.teacher;
    auto &students = lesson.students;

    const QByteArray key = LessonKeys::answers(Lesson, 4);
    const QByteArray message = "{\"type\":\"change\",\"data\":{\"items\":[{\"answer\":\"" + QByteArray(size, 'x')
                               + "\"}]}}";
    Flooder flooder;
    QVERIFY(flooder.open(broker.redis().port()));
    flooder.queue(respCommand({"AUTH", broker.user(QStringLiteral("seat-4")).toUtf8(),
                               broker.password(QStringLiteral("seat-4")).toUtf8()}));
    for (int i = 0; i < count; ++i)
        flooder.queue(respCommand({"XADD", key, "*", "answer", QByteArray::number(i), "message", message}));
    QElapsedTimer flood;
    flood.start();
    flooder.push();
    teacher.send(QStringLiteral("publish 10"));
    for (int seat : {1, 2, 3})
        students[seat]->send(QStringLiteral("answer"));
    const auto honestDone = [&] {
        flooder.push();
        for (int seat : {1, 2, 3}) {
            if (students[seat]->items(seat) != itemsUpTo(20))
                return false;
        }
        return teacher.lines(QStringLiteral("answer ")).filter(QStringLiteral("\"answer\":{\"seat\":")).size() == 3;
    };
    QVERIFY2(waitUntil(honestDone, 30000), qPrintable(teacher.errorText().right(2000)));
    const qint64 tookMsecs = flood.elapsed();

    AdminClient admin;
    QVERIFY(broker.openAdmin(admin));
    // The broker has taken the whole flood, the login's reply included, and the teacher
    // has come to the answers past the share.
    const auto floodTaken = [&] {
        flooder.push();
        return flooder.sentAll() && flooder.replies() == count + 1;
    };
    QVERIFY2(waitUntil(floodTaken, 60000), qPrintable(QString::number(flooder.replies())));
    const qint64 takenMsecs = flood.elapsed();
    QVERIFY2(waitUntil([&] { return teacher.errorText().contains(QLatin1String("seat 4: past its share")); }, WaitMsecs),
             qPrintable(teacher.errorText().right(2000)));
    const auto seatFours = [&] { return teacher.lines(QStringLiteral("answer ")).filter(QStringLiteral("xxxx")).size(); };
    // What the share allows since the flood began: a slow machine reads it over more time.
    const auto allowed = [&] { return passed + int(std::ceil(flood.elapsed() * perMinute / 60000.0)); };
    const int seen = seatFours();
    const qint64 peak = peakRssKiB(teacher.processId());
    qInfo("%d answers of seat 4, %d bytes each, taken by the broker in %lld ms: the honest pages were whole after "
          "%lld ms; the teacher's page saw %d of seat 4's; the teacher's peak resident set %lld KiB",
          count, size, takenMsecs, tookMsecs, seen, peak);
    QVERIFY2(seen <= allowed(), qPrintable(QString::number(seen)));
    QCOMPARE(teacher.errorText().count(QLatin1String("seat 4: past its share")), 1);
    QVERIFY(!teacher.errorText().contains(QLatin1String("seat 1:")));
    QVERIFY(!teacher.errorText().contains(QLatin1String("seat 2:")));
    QVERIFY(!teacher.errorText().contains(QLatin1String("seat 3:")));
    QVERIFY2(peak > 0 && peak < 1024 * 1024, qPrintable(QString::number(peak)));
    // The teacher holds the stream to the lesson's cap, 10000, which the flood skipped:
    // trimmed in whole nodes of 100 entries, so a node's worth above it at most.
    if (count > BrokerSettings::DefaultStreamCap) {
        QVERIFY2(waitUntil([&] { return admin.run({"XLEN", key}).toLongLong() <= BrokerSettings::DefaultStreamCap + 100; },
                           WaitMsecs),
                 admin.run({"XLEN", key}).constData());
    }

    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2, 3}) {
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
        QCOMPARE(students[seat]->items(seat), itemsUpTo(20));
        QCOMPARE(students[seat]->lines(QStringLiteral("open ")).size(), 1);
    }
    // The teacher deletes every seat's answers at the end, the flood's included.
    QTRY_COMPARE_WITH_TIMEOUT(admin.run({"EXISTS", key}), QByteArray("0"), WaitMsecs);
    QVERIFY2(seatFours() <= allowed(), qPrintable(QString::number(seatFours())));
}

// A broker with no place left, taken by a connection without credentials: the student's
// process stops with status 2, saying the broker is full.
void tst_BrokerBounds::fullBrokerAtStart()
{
    BoundedBroker broker({QStringLiteral("--seats"), QStringLiteral("1")});
    QString why;
    QVERIFY2(broker.start(&why, {QStringLiteral("--maxclients"), QStringLiteral("1")}), qPrintable(why));
    QTcpSocket holder;
    QVERIFY(takePlace(holder, broker.redis().port()));
    QTemporaryDir runtime;
    QProcessEnvironment environment = offscreenEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    Peer student(broker.arguments(QStringLiteral("student"), 1), QStringLiteral(TAMSEL_BROKER_PEER), environment);
    QCOMPARE(student.exitCode(), 2);
    QCOMPARE(student.errorText(), QStringLiteral("brokerpeer: the broker at %1 ").arg(broker.redis().address()) + FullError);
    QVERIFY(!student.errorText().contains(QLatin1String("credentials")));
}

// Mid-lesson the student's connections go while the broker has no place for them: its
// status says the broker is full, and once there is room again it carries on.
void tst_BrokerBounds::fullBrokerMidLesson()
{
    BoundedBroker broker({QStringLiteral("--seats"), QStringLiteral("1")});
    QString why;
    QVERIFY2(broker.start(&why), qPrintable(why));
    AdminClient admin;
    QVERIFY(broker.openAdmin(admin));
    Peer teacher(broker.arguments(QStringLiteral("teacher")) + QStringList{QStringLiteral("--room"), QStringLiteral("1")});
    Peer student(broker.arguments(QStringLiteral("student"), 1));
    QVERIFY(student.waitFor(QStringLiteral("ready")));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(1), WaitMsecs);

    // Fewer places than the connections already there: none of them is closed for it, and
    // no new one gets in.
    const auto connected = [&] { return student.lines(QStringLiteral("broker connected")).size(); };
    const int connectedBefore = connected();
    QCOMPARE(admin.run({"CONFIG", "SET", "maxclients", "1"}), QByteArray("OK"));
    QVERIFY(admin.run({"CLIENT", "KILL", "USER", broker.user(QStringLiteral("seat-1")).toUtf8()}).toInt() > 0);
    const QString full = QStringLiteral("the broker ") + FullError + QStringLiteral("; retrying in ");
    QVERIFY(waitUntil([&] { return !student.lines(QStringLiteral("broker lost ") + full).isEmpty(); }, WaitMsecs));
    QVERIFY(student.lines(QStringLiteral("broker lost the broker refused the credentials")).isEmpty());

    QCOMPARE(admin.run({"CONFIG", "SET", "maxclients", "100"}), QByteArray("OK"));
    QVERIFY(waitUntil([&] { return connected() > connectedBefore; }, WaitMsecs));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(2), WaitMsecs);
}

QTEST_MAIN(tst_BrokerBounds)
#include "tst_brokerbounds.moc"
