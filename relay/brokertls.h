#ifndef BROKERTLS_H
#define BROKERTLS_H

#include <QString>

class QSslConfiguration;
struct BrokerLink;

// The TLS set-up of a rediss:// connection: the broker's certificate is checked against
// the CA file (the system's CAs without one), and a client certificate is shown when the
// settings name one. False with the reason when a file cannot be used.
bool brokerTlsConfiguration(const BrokerLink &link, QSslConfiguration *configuration, QString *problem);

#endif // BROKERTLS_H
