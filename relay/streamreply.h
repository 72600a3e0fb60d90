#ifndef STREAMREPLY_H
#define STREAMREPLY_H

#include "tamselprotocol.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

struct redisReply;

// A stream entry id, "MS-SEQ", each part a 64-bit unsigned number as Redis keeps them.
struct StreamId
{
    quint64 ms = 0;
    quint64 seq = 0;

    // False for anything but two decimal numbers joined by '-'.
    static bool parse(const QByteArray &text, StreamId *id);
    QByteArray text() const;
    // The id just before, for reading on from an entry itself; 0-0 has none and stays.
    StreamId before() const;
    // The id just after; false for the largest.
    bool after(StreamId *next) const;

    friend bool operator<(const StreamId &a, const StreamId &b)
    {
        return a.ms < b.ms || (a.ms == b.ms && a.seq < b.seq);
    }
    friend bool operator==(const StreamId &a, const StreamId &b) { return a.ms == b.ms && a.seq == b.seq; }
    friend bool operator<=(const StreamId &a, const StreamId &b) { return !(b < a); }
};

// One entry as a reply carried it. An entry whose id could be read but whose fields could
// not has a problem: it is skipped with that line, and reading goes on after it.
struct StreamEntry
{
    QByteArray id;
    QVector<QPair<QByteArray, QByteArray>> fields;
    QString problem;

    QByteArray field(const QByteArray &name) const;
    bool hasField(const QByteArray &name) const;
};

// One stream's entries in a reply to XREAD.
struct StreamBatch
{
    QByteArray key;
    QVector<StreamEntry> entries;
};

// Reading replies to the stream commands. Every part of a reply is checked for its type
// and size before it is read: whatever the broker, or something on the way, sends, these
// return a problem rather than read past what is there.
namespace StreamReply {

// What a page call can carry: an entry above this is skipped.
constexpr qint64 DefaultEntryBytes = Protocol::MaxPageText;

// The text of a string, status or error reply; empty for any other.
QByteArray text(const redisReply *reply);
bool isError(const redisReply *reply);

// A reply to XRANGE or XREVRANGE: an array of [id, [name, value, ...]]. False with the
// problem when the reply is not that, or an entry's id cannot be read.
bool readEntries(const redisReply *reply, qint64 entryBytes, QVector<StreamEntry> *entries, QString *problem);

// A reply to XREAD: nil when the wait ran out, or an array of [key, entries]. False with
// the problem as above.
bool readBatches(const redisReply *reply, qint64 entryBytes, QVector<StreamBatch> *batches, QString *problem);

} // namespace StreamReply

#endif // STREAMREPLY_H
