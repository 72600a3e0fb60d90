// The broker bounds itself with the settings scripts/run-broker.sh writes: a student that
// reads without taking the replies is cut off and the lesson goes on; a broker with no
// room for another connection says so rather than seeming to refuse the credentials.
#include "boundedbroker.h"
#include "lessonfixture.h"
#include "relay/lessonkeys.h"

#include <QTcpSocket>
#include <QtTest>

#include <cerrno>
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
    // How the broker's CLIENT LIST names this connection.
    QByteArray address() const { return "addr=127.0.0.1:" + QByteArray::number(m_port) + ' '; }

private:
    int m_socket = -1;
    int m_port = 0;
    QByteArray m_unsent;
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

const QString FullError = QStringLiteral("is full: it takes no more connections (ERR max number of clients reached)");

} // namespace

class tst_BrokerBounds : public QObject
{
    Q_OBJECT

private slots:
    void floodingStudentIsCutOff();
    void fullBrokerAtStart();
    void fullBrokerMidLesson();
};

// Seat 4 pipelines a thousand reads of the lesson and never takes a reply. The broker closes
// that connection at its output bound, its memory stays within its own bounds, and the
// honest seats' pages end with every item once, in order.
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

    Peer teacher(broker.arguments(QStringLiteral("teacher")) + QStringList{QStringLiteral("--room"), QStringLiteral("4")});
    std::unique_ptr<Peer> students[4];
    for (int seat : {1, 2, 3}) {
        students[seat] = std::make_unique<Peer>(broker.arguments(QStringLiteral("student"), seat));
        QVERIFY(students[seat]->waitFor(QStringLiteral("ready")));
    }
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 30"));
    for (int seat : {1, 2, 3})
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(30), WaitMsecs);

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
