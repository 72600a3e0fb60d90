#ifndef REDISSERVER_H
#define REDISSERVER_H

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// A redis-server of the test's own on a free loopback port, its append-only file in a
// folder of its own, stopped with the test. Restarting keeps the port and the file. A port
// chosen beforehand is one the extra options use themselves, such as a TLS port.
class RedisServer
{
public:
    explicit RedisServer(QStringList extra = {}, int port = 0)
        : m_extra(std::move(extra))
        , m_port(port)
    {
    }
    ~RedisServer() { stop(); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        if (m_port == 0) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            m_port = probe.serverPort();
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(TAMSEL_REDIS_SERVER),
                        QStringList{QStringLiteral("--port"), QString::number(m_port),
                                    QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("--dir"), m_dir.path(),
                                    QStringLiteral("--appendonly"), QStringLiteral("yes"),
                                    QStringLiteral("--save"), QString()}
                            + m_extra);
        if (!m_process.waitForStarted(5000))
            return false;
        for (int tries = 0; tries < 100; ++tries) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(100))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // As an operator stops it: the append-only file is written out first.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    QString address() const { return QStringLiteral("redis://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QStringList m_extra;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

#endif // REDISSERVER_H
