#ifndef REPLYREADER_H
#define REPLYREADER_H

#include "respscanner.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

struct redisReader;
struct redisReply;

// The broker's replies, read from the bytes as they come: every part passes the scanner of
// headers, which holds each reply to the bounds before anything is buffered, and then goes
// to hiredis's reply reader. Once the bytes cannot be replies, or a reply is over a bound,
// the reader is broken for good.
class ReplyReader
{
public:
    static constexpr qint64 DefaultElements = RespScanner::MostElements;

    explicit ReplyReader(qint64 replyBytes, qint64 maxElements = DefaultElements);
    ~ReplyReader();
    ReplyReader(const ReplyReader &) = delete;
    ReplyReader &operator=(const ReplyReader &) = delete;

    enum class Got { Reply, Nothing, Broken };

    void feed(const char *data, qint64 size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // A whole reply, for the caller to free with freeReplyObject; Nothing until one is
    // complete; Broken once the reader is.
    Got next(redisReply **reply);
    QString error() const { return m_error; }
    // Broken at a reply that is too long and nothing else wrong with it: a smaller read of
    // the same may do. Its first short strings, as RespScanner::leading.
    bool tooLong() const { return m_scanner.tooLong(); }
    QByteArrayList leading() const { return m_scanner.leading(); }

private:
    RespScanner m_scanner;
    redisReader *m_reader;
    QString m_error;
};

#endif // REPLYREADER_H
