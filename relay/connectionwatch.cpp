/*
 * Watches one connection with two single-shot timers, of which arm() runs at most one: the
 * deadline while something waits, the idle timer while connected with nothing waiting. Callers
 * must report each command through sent() and each reply through answered(), or the queue's head
 * no longer matches the reply awaited.
 */
#include "connectionwatch.h"

namespace {

const QByteArray ConnectName = "connect";

} // namespace

ConnectionWatch::ConnectionWatch(int replyMsecs, int idleMsecs, QObject *parent)
    : QObject(parent)
    , m_replyMsecs(replyMsecs)
    , m_idleMsecs(idleMsecs)
{
    m_clock.start();
    m_deadline.setSingleShot(true);
    m_idle.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Read before stop(), which empties the queue.
        const QByteArray name = m_waiting.isEmpty() ? ConnectName : m_waiting.head().name;
        stop();
        emit missed(name);
    });
    connect(&m_idle, &QTimer::timeout, this, &ConnectionWatch::idle);
}

void ConnectionWatch::connecting()
{
    stop();
    m_waiting.enqueue({ConnectName, m_clock.elapsed()});
    arm();
}

void ConnectionWatch::connectedNow()
{
    m_connected = true;
    answered();
}

void ConnectionWatch::sent(const QByteArray &name)
{
    m_waiting.enqueue({name, m_clock.elapsed()});
    if (m_waiting.size() == 1)
        arm();
}

void ConnectionWatch::answered()
{
    if (!m_waiting.isEmpty())
        m_waiting.dequeue();
    arm();
}

void ConnectionWatch::stop()
{
    m_connected = false;
    m_waiting.clear();
    m_deadline.stop();
    m_idle.stop();
}

void ConnectionWatch::arm()
{
    if (m_waiting.isEmpty()) {
        m_deadline.stop();
        if (m_connected)
            m_idle.start(m_idleMsecs);
        return;
    }
    m_idle.stop();
    // With 5000 ms allowed, a command sent at 1000 that reaches the head at 4000 has 2000 left,
    // not 5000.
    const qint64 left = m_waiting.head().sentAt + m_replyMsecs - m_clock.elapsed();
    m_deadline.start(int(qMax<qint64>(0, left)));
}
