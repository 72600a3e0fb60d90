/*
 * Serves scripted HTTP answers to tests over loopback. Each accepted socket's bytes gather in
 * m_requests until the header block is complete; then the Pages function is asked for an answer,
 * which is written before the connection closes. While holding, complete requests wait in m_held
 * until release() sends them through the same path. A certificate has to be set before clients
 * connect, since it decides both the scheme in base() and how a new connection is taken.
 */
#ifndef TESTHTTPSERVER_H
#define TESTHTTPSERVER_H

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

#include <functional>
#include <utility>

// A tiny HTTP server on a loopback port, each one an origin of its own: it answers every
// request with what the test's function gives for its address, over TLS once given a
// certificate. It notes each request's referrer and can hold requests unanswered.
class TestHttpServer : public QTcpServer
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        // Left out of the answer when empty.
        QByteArray contentType = "text/html; charset=utf-8";
    };
    using Pages = std::function<Answer(const QUrl &address)>;

    explicit TestHttpServer(Pages pages)
        : m_pages(std::move(pages))
    {
        connect(this, &QTcpServer::newConnection, this, &TestHttpServer::acceptAll);
        // No port is given, so the system picks a free one; base() reads it back through
        // serverPort().
        listen(QHostAddress::LocalHost);
    }

    // The .html files under a resource folder by their path; anything else is not found.
    static Pages resources(const QString &folder)
    {
        return [folder](const QUrl &address) {
            // path() leaves out the query and fragment, so "/a.html?x=1" opens a.html in the
            // folder.
            QFile page(folder + address.path());
            if (address.path().endsWith(QLatin1String(".html")) && page.open(QIODevice::ReadOnly))
                return Answer{200, page.readAll()};
            return Answer{404, QByteArray(), QByteArray()};
        };
    }

    // Applies to connections accepted from now on. Addresses taken from base() earlier still say
    // http.
    void setCertificate(const QSslCertificate &certificate, const QSslKey &key)
    {
        m_certificate = certificate;
        m_key = key;
    }

    QString base(const QString &path = QString()) const
    {
        // The path is filled in last, so a percent escape in it, such as %20, is not taken for a
        // place marker.
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_certificate.isNull() ? QLatin1String("http") : QLatin1String("https"))
            .arg(serverPort())
            .arg(path);
    }
    QUrl url(const QString &path) const { return QUrl(base(path)); }
    QString origin() const { return base(); }

    // "path Referer" of every request answered, "path -" for one without a referrer.
    QStringList referrers;

    // Requests wait unanswered until release(): a load then stays under way.
    void hold() { m_holding = true; }
    int heldCount() const { return m_held.size(); }
    void release()
    {
        // Cleared first, or answer() would put each socket straight back on hold.
        m_holding = false;
        const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket> &socket : held) {
            // A client may have gone while its request waited; the QPointer is null once its
            // socket is deleted.
            if (socket)
                answer(socket);
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        if (m_certificate.isNull())
            return QTcpServer::incomingConnection(descriptor);
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The certificate and key have to be in place before the handshake starts.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
        // QTcpServer queues only the sockets it makes itself; without this call
        // nextPendingConnection() would never return this one.
        addPendingConnection(socket);
    }

private:
    void acceptAll()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied.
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
        // A request may arrive in pieces, so answer() runs on each readyRead and returns until the
        // blank line ending the headers is there. On release nothing new need arrive: the bytes
        // kept here are enough.
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        if (m_holding) {
            // More data on a held connection calls answer() again; the socket must still be listed
            // once.
            if (!m_held.contains(socket))
                m_held.append(socket);
            return;
        }
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray referrer = headerValue(request, "referer");
        // The request reference points into this entry, so the request line and referrer are
        // copied out before it is removed.
        m_requests.remove(socket);

        // From "GET /a.html HTTP/1.1" the second word, "/a.html", is joined to the base. value()
        // gives an empty path when the line has no second word.
        const QUrl address(base() + QString::fromLatin1(line.value(1)));
        referrers.append(address.path() + QLatin1Char(' ') + QString::fromLatin1(referrer));
        const Answer answer = m_pages(address);
        const QByteArray reason = answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Error";
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason + "\r\n";
        if (!answer.contentType.isEmpty())
            head += "Content-Type: " + answer.contentType + "\r\n";
        socket->write(head + "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        // Closes only after the pending bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
    }

    // The name must be passed in lower case, as the header's own is lowered before comparing.
    // Splitting at the first colon keeps those in the value, and trimming drops the carriage
    // return.
    static QByteArray headerValue(const QByteArray &request, const QByteArray &name)
    {
        for (const QByteArray &header : request.split('\n')) {
            const int colon = header.indexOf(':');
            if (colon > 0 && header.left(colon).trimmed().toLower() == name)
                return header.mid(colon + 1).trimmed();
        }
        return QByteArrayLiteral("-");
    }

    Pages m_pages;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    bool m_holding = false;
};

#endif // TESTHTTPSERVER_H
