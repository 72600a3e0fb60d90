#ifndef BROKERCHECK_H
#define BROKERCHECK_H

#include <QString>

struct BrokerSettings;

// Before any window opens: can the broker be reached, does it take the credentials, and
// may they read and write the lesson's streams. False with a message for the user, which
// never repeats the password.
bool checkBroker(const BrokerSettings &settings, QString *message);

#endif // BROKERCHECK_H
