#ifndef REPLYREADER_H
#define REPLYREADER_H

#include <QByteArray>
#include <QString>

struct redisReader;
struct redisReadTask;
struct redisReply;

#include "respscanner.h"

// hiredis's reply reader, with a bound on the elements a reply may declare: an array's
// count alone, a few bytes, would otherwise have the reader allocate room for all of it.
// The bound is the broker connection's own.
class ReplyReader
{
public:
    static constexpr qint64 DefaultElements = RespScanner::MostElements;

    explicit ReplyReader(qint64 maxElements = DefaultElements);
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    enum class Got { Reply, Nothing, Broken };

    void feed(const QByteArray &bytes);
    // A whole reply, for the caller to free with freeReplyObject; Nothing until one is
    // complete; Broken, for good, once the bytes cannot be replies.
    Got next(redisReply **reply);
    QString error() const { return m_error; }

private:
    static void *createArray(const redisReadTask *task, int elements);

    redisReader *m_reader;
    void *(*m_plainArray)(const redisReadTask *, int) = nullptr;
    qint64 m_maxElements;
    qint64 m_elements = 0;
    QString m_error;
};

#endif // REPLYREADER_H
