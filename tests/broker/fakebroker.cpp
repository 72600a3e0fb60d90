/*
 * Plays a Redis server on the loopback address from a script: whole commands are taken off each
 * connection's buffer, their names recorded, and the bytes set for that name written back, or the
 * common unscripted reply. A reply can go out in small timed pieces, or be followed by a long run
 * of filler. The buffers, filler counts and unsent pieces are kept by socket and dropped when it
 * disconnects, while the script and the count of answers are shared by all connections. A reply is
 * looked up when its command arrives, so it must be set before then.
 */
#include "fakebroker.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The most filler written at once: a total of 2.5 MiB leaves as 1, 1 and 0.5 MiB.
constexpr int FillerChunk = 1024 * 1024;

// One whole command off the front of the buffer, RESP's array of bulk strings: its name,
// or empty while it is not all there. A buffer that holds no command is cleared.
QByteArray takeCommand(QByteArray *buffer)
{
    if (buffer->isEmpty())
        return {};
    if (!buffer->startsWith('*')) {
        buffer->clear();
        return {};
    }
    int at = buffer->indexOf("\r\n");
    if (at < 0)
        return {};
    const int count = buffer->mid(1, at - 1).toInt();
    at += 2;
    QByteArray name;
    for (int i = 0; i < count; ++i) {
        const int end = buffer->indexOf("\r\n", at);
        if (end < 0 || buffer->at(at) != '$')
            return {};
        const int length = buffer->mid(at + 1, end - at - 1).toInt();
        // Arguments are measured by their stated length, so one may hold line breaks. Nothing is
        // removed until the last has arrived; a partial command is parsed again from its start on
        // the next read. "*1\r\n$4\r\nPING\r\n" has its length line ending at 6 and needs 6 + 2 +
        // 4 + 2 = 14 bytes.
        if (buffer->size() < end + 2 + length + 2)
            return {};
        // Upper case makes "ping" and "PING" one command, so scripted names must be given in upper
        // case. The arguments are skipped.
        if (i == 0)
            name = buffer->mid(end + 2, length).toUpper();
        at = end + 2 + length + 2;
    }
    buffer->remove(0, at);
    return name;
}

} // namespace

FakeBroker::FakeBroker(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeBroker::onConnection);
}

FakeBroker::~FakeBroker()
{
    // The clients go before the bookkeeping their signals update.
    const QList<QTcpSocket *> sockets = m_pending.keys();
    for (QTcpSocket *socket : sockets) {
        // Disconnected first, so that deleting an open socket cannot run the handler that edits
        // these tables.
        socket->disconnect(this);
        delete socket;
    }
}

bool FakeBroker::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeBroker::address() const
{
    return QStringLiteral("redis://127.0.0.1:%1").arg(port());
}

void FakeBroker::reply(const QByteArray &command, const QByteArray &bytes)
{
    m_replies.insert(command, bytes);
}

void FakeBroker::follow(const QByteArray &command, qint64 total)
{
    m_follow.insert(command, total);
}

bool FakeBroker::allGone() const
{
    // A connection has its entry here from acceptance until it disconnects, even with an empty
    // buffer. This is also true before the first one comes.
    return m_pending.isEmpty();
}

void FakeBroker::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connections;
        m_pending.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            m_fillerLeft.remove(socket);
            m_dripping.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeBroker::onData(QTcpSocket *socket)
{
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    // One read may bring several commands or part of one; what is left over waits in the buffer.
    for (QByteArray name = takeCommand(&buffer); !name.isEmpty(); name = takeCommand(&buffer)) {
        m_commands.append(name);
        answer(socket, name);
    }
}

void FakeBroker::answer(QTcpSocket *socket, const QByteArray &name)
{
    const QByteArray reply = m_replies.value(name, m_unscripted);
    // The command is already recorded even if it gets no answer. With a limit of 2, the third and
    // later replies are withheld, counted over all connections; a negative limit means none.
    if (reply.isEmpty() || (m_answerUpTo >= 0 && m_answered >= m_answerUpTo))
        return;
    ++m_answered;
    // Replies sent in pieces return here, so they get no filler.
    if (m_dripBytes > 0) {
        dripTo(socket, reply);
        return;
    }
    socket->write(reply);
    if (m_follow.contains(name)) {
        m_fillerLeft.insert(socket, m_follow.value(name));
        feed(socket);
    }
}

void FakeBroker::dripTo(QTcpSocket *socket, const QByteArray &bytes)
{
    QByteArray &left = m_dripping[socket];
    // Bytes still left mean a timer is already pending, and it will reach the new ones in order.
    // Starting a second chain would send pieces too fast.
    const bool idle = left.isEmpty();
    left += bytes;
    if (idle)
        dripNext(socket);
}

void FakeBroker::dripNext(QTcpSocket *socket)
{
    QByteArray &left = m_dripping[socket];
    if (left.isEmpty())
        return;
    socket->write(left.left(m_dripBytes));
    left.remove(0, m_dripBytes);
    if (left.isEmpty())
        return;
    // The socket may be deleted before the timer fires.
    const QPointer<QTcpSocket> alive(socket);
    QTimer::singleShot(m_dripMsecs, this, [this, alive] {
        if (alive)
            dripNext(alive);
    });
}

// Writes filler only as fast as it leaves, so that the fake holds a chunk at most.
void FakeBroker::feed(QTcpSocket *socket)
{
    // A socket without filler gets a zero entry here and returns at once. While the reply or the
    // last chunk is still unsent nothing is added; bytesWritten calls this again as it drains.
    qint64 &left = m_fillerLeft[socket];
    if (left <= 0 || socket->bytesToWrite() > 0)
        return;
    const qint64 size = qMin<qint64>(left, FillerChunk);
    socket->write(QByteArray(int(size), 'x'));
    left -= size;
    m_filler += size;
}
