#ifndef SCRIPTEDBROKER_H
#define SCRIPTEDBROKER_H

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

// A broker of the test's own on a loopback port, for replies a real Redis never sends: it
// answers each command by its name with the bytes it was given, PING and AUTH with PONG,
// and leaves a command it has no answer for waiting, as a blocked read would.
class ScriptedBroker : public QTcpServer
{
public:
    explicit ScriptedBroker(QHash<QByteArray, QByteArray> replies)
        : m_replies(std::move(replies))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    // The command's name, from a whole request in the protocol's array form; the request
    // is taken off the front of pending. Empty while the request is not all there.
    static QByteArray takeCommand(QByteArray *pending)
    {
        int at = 0;
        const auto line = [&](QByteArray *text) {
            const int end = pending->indexOf("\r\n", at);
            if (end < 0)
                return false;
            *text = pending->mid(at, end - at);
            at = end + 2;
            return true;
        };
        QByteArray header;
        if (!line(&header) || !header.startsWith('*'))
            return QByteArray();
        QByteArray name;
        for (int i = 0, count = header.mid(1).toInt(); i < count; ++i) {
            QByteArray length;
            if (!line(&length))
                return QByteArray();
            const int size = length.mid(1).toInt();
            if (pending->size() < at + size + 2)
                return QByteArray();
            if (i == 0)
                name = pending->mid(at, size).toUpper();
            at += size + 2;
        }
        pending->remove(0, at);
        return name;
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        QByteArray name;
        while (!(name = takeCommand(&pending)).isEmpty()) {
            if (name == "PING" || name == "AUTH")
                socket->write("+PONG\r\n");
            else if (m_replies.contains(name))
                socket->write(m_replies.value(name));
        }
    }

    QHash<QByteArray, QByteArray> m_replies;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

#endif // SCRIPTEDBROKER_H
