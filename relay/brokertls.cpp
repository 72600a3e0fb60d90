/*
 * Builds the TLS settings for a broker connection from the files named in a BrokerLink. Each file
 * is read whole and parsed here, so a missing or unusable one is reported now rather than during a
 * handshake. The work is done on a local copy, and the caller's configuration is written only when
 * all of it has succeeded.
 */
#include "brokertls.h"

#include "brokerlink.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace {

bool readFile(const QString &path, const char *what, QByteArray *contents, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("cannot read the broker's %1 %2: %3").arg(QLatin1String(what), path, file.errorString());
        return false;
    }
    *contents = file.readAll();
    return true;
}

// An empty list is the sign of failure, with problem filled in for an unreadable file and for one
// without certificates alike.
QList<QSslCertificate> certificates(const QString &path, const char *what, QString *problem)
{
    QByteArray pem;
    if (!readFile(path, what, &pem, problem))
        return {};
    const QList<QSslCertificate> found = QSslCertificate::fromData(pem, QSsl::Pem);
    if (found.isEmpty())
        *problem = QStringLiteral("the broker's %1 %2 holds no PEM certificate").arg(QLatin1String(what), path);
    return found;
}

} // namespace

bool brokerTlsConfiguration(const BrokerLink &link, QSslConfiguration *configuration, QString *problem)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!link.caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = certificates(link.caFile, "CA file", problem);
        if (authorities.isEmpty())
            return false;
        // Replaces the default CAs rather than adding to them.
        tls.setCaCertificates(authorities);
    }
    if (!link.certFile.isEmpty()) {
        const QList<QSslCertificate> chain = certificates(link.certFile, "certificate file", problem);
        QByteArray pem;
        if (chain.isEmpty() || !readFile(link.keyFile, "key file", &pem, problem))
            return false;
        // QSslKey must be told the algorithm and is null when it does not fit, so RSA is tried
        // first, then EC.
        QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        if (key.isNull()) {
            *problem = QStringLiteral("the broker's key file %1 holds no unencrypted RSA or EC key in PEM").arg(link.keyFile);
            return false;
        }
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
    }
    *configuration = tls;
    return true;
}
