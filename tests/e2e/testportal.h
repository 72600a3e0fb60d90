/*
 * Answers HTTP requests from a callback: a connection is accepted, wrapped in TLS if a certificate
 * is set, read until its headers end, answered once and closed. The certificate is shared state,
 * deciding both the scheme in base() and how incomingConnection makes sockets, so it must be set
 * before either is used. Partial requests are kept per socket between reads.
 */
#ifndef TESTPORTAL_H
#define TESTPORTAL_H

#include "tlsaccept.h"

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

// A portal written for a test: a tiny HTTP server on a loopback port that answers each
// request with what the test's function gives for its address; over TLS once given a
// certificate.
class TestPortal : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
    };
    using Pages = std::function<Answer(const QUrl &address)>;

    explicit TestPortal(Pages pages)
        : m_pages(std::move(pages))
    {
        connect(this, &QTcpServer::newConnection, this, &TestPortal::acceptAll);
        listen(QHostAddress::LocalHost);
    }

    void setCertificate(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }

    QString base(const QString &path = QString()) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_certificate.isNull() ? QLatin1String("http") : QLatin1String("https"))
            .arg(serverPort())
            .arg(path);
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_certificate.isNull())
            return QTcpServer::incomingConnection(descriptor);
        // A null result is not queued, so acceptAll gets no socket for that connection.
        if (QSslSocket *socket = startedTls(descriptor, m_certificate, m_key, this))
            addPendingConnection(socket);
    }

private:
    void acceptAll()
    {
        // One signal may stand for several waiting connections, so the queue is drained until
        // null.
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        }
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        // Headers can arrive in pieces; a partial request stays in the hash until the next
        // readyRead.
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /a?b HTTP/1.1" splits so that value(1) is "/a?b". This must precede the removal
        // below, which leaves the reference request dangling.
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        m_requests.remove(socket);
        const QUrl address(base() + QString::fromLatin1(line.value(1)));
        const Answer answer = m_pages(address);
        const QByteArray reason = answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Error";
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason
                      + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                        "Connection: close\r\nContent-Length: "
                      + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        // Qt sends the bytes still waiting to be written before it closes the socket.
        socket->disconnectFromHost();
    }

    Pages m_pages;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

#endif // TESTPORTAL_H
