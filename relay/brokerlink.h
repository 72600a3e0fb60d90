#ifndef BROKERLINK_H
#define BROKERLINK_H

#include "tamselprotocol.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// How a connection to the broker is made and watched: TLS and its files, how long a reply
// may take, how often an idle connection is checked, and how large a reply may be.
struct BrokerLink
{
    // What one page call can carry, in characters (UTF-16 code units).
    static constexpr qint64 DefaultReplyChars = Protocol::MaxPageText;
    static constexpr int DefaultReplyMsecs = 5000;
    static constexpr int DefaultPingMsecs = 2000;
    // A blocked read waits a second on the broker: a reply may always take longer than that.
    static constexpr int ShortestReplyMsecs = 1500;

    // Reads "brokerCaFile", "brokerCertFile", "brokerKeyFile", "brokerReplyMsecs",
    // "brokerPingMsecs" and "brokerReplyLimit"; a bad value is listed in problems and the
    // default kept.
    void apply(const QJsonObject &object, QStringList *problems);
    // Whether the files fit the address; false with the reason.
    bool check(QString *problem) const;

    // The bytes one reply may take: 4 a character, as UTF-8 takes at most 3 for one UTF-16
    // unit and 4 for a pair, and 64 KiB beside for the reply's framing (ids, field names,
    // lengths).
    qint64 replyBytes() const { return 4 * replyChars + 64 * 1024; }

    bool tls = false;
    QString caFile;
    QString certFile;
    QString keyFile;
    int replyMsecs = DefaultReplyMsecs;
    int pingMsecs = DefaultPingMsecs;
    qint64 replyChars = DefaultReplyChars;
};

#endif // BROKERLINK_H
