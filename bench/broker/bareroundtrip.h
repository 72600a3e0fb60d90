#ifndef BAREROUNDTRIP_H
#define BAREROUNDTRIP_H

#include <QString>

#include <vector>

// The least a change over the broker costs: an XADD on one connection reaching a reader
// already blocked in XREAD on another, through plain synchronous hiredis.
struct BareRoundTrips
{
    std::vector<double> micros;
    QString error; // empty when every round trip came back
};

// payloadBytes is the size of the entry's one value, about that of a lesson's change;
// pauseMicros the quiet time before each XADD, at least long enough for the reader to block.
BareRoundTrips measureBareRoundTrips(const QString &host, int port, int count, int payloadBytes, int pauseMicros);

#endif // BAREROUNDTRIP_H
