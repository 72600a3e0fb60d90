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
// The reader shares the writer's thread, which is awake when the reply comes: its own
// wake-up is not in the figures.
BareRoundTrips measureBareRoundTrips(const BareRoute &route, int count, int payloadBytes, int pauseMicros);

// The same XADDs, each read by readers of threads of their own, blocked in XREAD the whole
// pause as a lesson's student processes are between changes: one figure for each reader
// and entry, from before the XADD to that reader's reply.
BareRoundTrips measureIdleReaders(const BareRoute &route, int readers, int count, int payloadBytes, int pauseMicros);

#endif // BAREROUNDTRIP_H
