#ifndef CUTTINGPROXY_H
#define CUTTINGPROXY_H

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>

// A loopback proxy of the test's own in front of the broker. Armed, it lets the next
// request that holds marker reach the broker, waits for the broker's reply, and then
// cuts every connection through it instead of handing that reply on: the write is done,
// and its writer never hears so. Connections made after the cut pass as before.
class CuttingProxy : public QTcpServer
{
public:
    CuttingProxy(int brokerPort, QByteArray marker)
        : m_brokerPort(brokerPort)
        , m_marker(std::move(marker))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = nextPendingConnection())
                pair(client);
        });
    }

    void arm() { m_armed = true; }
    int cuts() const { return m_cuts; }

private:
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> broker;
        bool cutting = false;
    };

    void pair(QTcpSocket *client)
    {
        auto *broker = new QTcpSocket(this);
        const int index = m_pairs.size();
        m_pairs.append(Pair{client, broker});
        broker->connectToHost(QHostAddress::LocalHost, quint16(m_brokerPort));
        connect(client, &QTcpSocket::readyRead, this, [this, index] {
            Pair &pair = m_pairs[index];
            if (!pair.client || !pair.broker)
                return;
            const QByteArray bytes = pair.client->readAll();
            if (m_armed && bytes.contains(m_marker)) {
                m_armed = false;
                pair.cutting = true;
            }
            pair.broker->write(bytes);
        });
        connect(broker, &QTcpSocket::readyRead, this, [this, index] {
            Pair &pair = m_pairs[index];
            if (!pair.broker)
                return;
            const QByteArray bytes = pair.broker->readAll();
            if (pair.cutting) {
                cutAll();
                return;
            }
            if (pair.client)
                pair.client->write(bytes);
        });
        for (QTcpSocket *socket : {client, broker})
            connect(socket, &QTcpSocket::disconnected, this, [this, index] { cut(m_pairs[index]); });
    }

    void cut(Pair &pair)
    {
        // Taken out first: aborting one side reports its end, which comes back here.
        const QVector<QTcpSocket *> sockets{pair.client.data(), pair.broker.data()};
        pair.client = nullptr;
        pair.broker = nullptr;
        for (QTcpSocket *socket : sockets) {
            if (socket) {
                socket->abort();
                socket->deleteLater();
            }
        }
    }

    void cutAll()
    {
        ++m_cuts;
        for (Pair &pair : m_pairs)
            cut(pair);
    }

    int m_brokerPort;
    QByteArray m_marker;
    bool m_armed = false;
    int m_cuts = 0;
    QVector<Pair> m_pairs;
};

#endif // CUTTINGPROXY_H
