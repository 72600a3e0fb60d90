/*
 * Serves the test pages over HTTP, or HTTPS once a certificate is set, from inside the test's own
 * process. Construction starts the listening; each accepted socket gathers its request bytes in a
 * hash until the headers are complete, then gets one reply and is closed. While the server holds,
 * complete requests stay in that hash and their sockets in a queue, and release() sends them
 * through the same reply path. Requests come in through socket signals, so the test's event loop
 * has to turn.
 */
#ifndef PAGESERVER_H
#define PAGESERVER_H

#include "tlsaccept.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <utility>

// A tiny HTTP responder on a loopback port: each one is an origin of its own, over TLS
// once given a certificate. It serves the test pages from the resources, by path; the
// query is left to the page.
class PageServer : public QTcpServer
{
public:
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, &PageServer::acceptAll);
        // No port is named, so the system picks a free one; origin() reads it back, which gives
        // two servers two origins.
        listen(QHostAddress::LocalHost);
    }

    void setCertificate(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }

    QUrl url(const QString &path) const { return QUrl(origin() + path); }

    QString origin() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_certificate.isNull() ? QLatin1String("http") : QLatin1String("https"))
            .arg(serverPort());
    }

    // "path Referer" of every request answered, "path -" for one without a referrer.
    QStringList referrers;

    // Requests wait unanswered until release(): a load then stays under way.
    void hold() { m_holding = true; }
    int heldCount() const { return m_held.size(); }
    void release()
    {
        // Cleared first: answer() would otherwise queue the sockets again instead of replying.
        m_holding = false;
        const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket> &socket : held) {
            // A client that gave up while held has had its socket deleted, which leaves a null
            // pointer here.
            if (socket)
                answer(socket);
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_certificate.isNull())
            return QTcpServer::incomingConnection(descriptor);
        if (QSslSocket *socket = startedTls(descriptor, m_certificate, m_key, this))
            addPendingConnection(socket);
    }

private:
    void acceptAll()
    {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_requests.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        // Headers may arrive in pieces; the bytes so far wait in m_requests for the next
        // readyRead.
        if (!request.contains("\r\n\r\n"))
            return;
        if (m_holding) {
            // Further bytes from a held client lead here again; queued twice, it would be answered
            // twice.
            if (!m_held.contains(socket))
                m_held.append(socket);
            return;
        }
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray referrer = headerValue(request, "referer");
        // The reference request ends with this entry, so the line and the referrer were copied out
        // before.
        m_requests.remove(socket);

        const QString path = line.size() > 1 ? QUrl(QString::fromLatin1(line.at(1))).path() : QString();
        referrers.append(path + QLatin1Char(' ') + QString::fromLatin1(referrer));
        QFile page(QStringLiteral(":/pages") + path);
        QByteArray head = "HTTP/1.1 404 Not Found\r\n";
        QByteArray body;
        if (path.endsWith(QLatin1String(".html")) && page.open(QIODevice::ReadOnly)) {
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
            body = page.readAll();
        }
        socket->write(head + "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    // The name must be given in lower case. Only the first colon splits, so an address as value
    // keeps its own.
    static QByteArray headerValue(const QByteArray &request, const QByteArray &name)
    {
        for (const QByteArray &header : request.split('\n')) {
            const int colon = header.indexOf(':');
            if (colon > 0 && header.left(colon).trimmed().toLower() == name)
                return header.mid(colon + 1).trimmed();
        }
        return QByteArrayLiteral("-");
    }

    QHash<QTcpSocket *, QByteArray> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    bool m_holding = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

#endif // PAGESERVER_H
