#ifndef TLSACCEPT_H
#define TLSACCEPT_H

#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

// A test server's connection once the server has a certificate: the socket starts TLS as
// the server side. Null when the descriptor cannot be taken.
inline QSslSocket *startedTls(qintptr descriptor, const QSslCertificate &certificate, const QSslKey &key,
                              QObject *parent)
{
    auto *socket = new QSslSocket(parent);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return nullptr;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->startServerEncryption();
    return socket;
}

#endif // TLSACCEPT_H
