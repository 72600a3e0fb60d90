#ifndef BROKERCHECK_H
#define BROKERCHECK_H

#include <QString>

struct BrokerSettings;

// Before any window opens: can the broker be reached, does it take the credentials, and
// may they read and write the lesson's streams. False with a message for the user, which
// never repeats the password. Each refusal names its likely cause where one is known: TLS
// or not, a lesson's name, the seats credentials are for. True with a note when the run
// may go on but probably waits in vain: a student's lesson with nothing on the broker.
bool checkBroker(const BrokerSettings &settings, QString *message, QString *note = nullptr);

#endif // BROKERCHECK_H
