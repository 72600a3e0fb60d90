#ifndef BAREROUNDTRIP_H
#define BAREROUNDTRIP_H

#include "benchbroker.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The least a change over the broker costs: an XADD on one connection reaching a reader
// already blocked in XREAD on another, over the dev host's own connection class, so that
// it travels as the lesson does: plain, with the roles' users, or over TLS.
struct BareRoundTrips
{
    std::vector<double> micros;
    QString error; // empty when every round trip came back
};

struct BareRoute
{
    QString host;
    int port = 0;
    BrokerLink link;
    BrokerUser writer; // the teacher's user
    BrokerUser reader; // a student process's
    QByteArray stream; // one both users may use
};

// payloadBytes is the size of the entry's one value, about that of a lesson's change;
// pauseMicros the quiet time before each XADD, at least long enough for the reader to block.
BareRoundTrips measureBareRoundTrips(const BareRoute &route, int count, int payloadBytes, int pauseMicros);

#endif // BAREROUNDTRIP_H
