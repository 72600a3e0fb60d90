/*
 * Passes each run of received bytes through the scanner and then into hiredis, and gives finished
 * replies out one at a time. The first failure on any step leaves its text in m_error, and from
 * then on feed ignores input and next reports Broken, even for replies the parser had already
 * completed.
 */
#include "replyreader.h"

#include <hiredis/hiredis.h>

ReplyReader::ReplyReader(qint64 replyBytes, qint64 maxElements)
    : m_scanner(replyBytes, maxElements)
    , m_reader(redisReaderCreate())
{
    // With the error set here, feed and next return before they would use the null reader.
    if (!m_reader)
        m_error = QStringLiteral("no memory for a reply reader");
}

ReplyReader::~ReplyReader()
{
    if (m_reader)
        redisReaderFree(m_reader);
}

void ReplyReader::feed(const char *data, qint64 size)
{
    if (!m_error.isEmpty())
        return;
    // What the scanner refuses never reaches the parser, which would make room for it.
    if (!m_scanner.scan(data, size, &m_error))
        return;
    if (redisReaderFeed(m_reader, data, size_t(size)) != REDIS_OK)
        m_error = QString::fromUtf8(m_reader->errstr);
}

ReplyReader::Got ReplyReader::next(redisReply **reply)
{
    *reply = nullptr;
    if (!m_error.isEmpty())
        return Got::Broken;
    void *got = nullptr;
    if (redisReaderGetReply(m_reader, &got) != REDIS_OK) {
        m_error = QString::fromUtf8(m_reader->errstr);
        return Got::Broken;
    }
    if (!got)
        return Got::Nothing;
    *reply = static_cast<redisReply *>(got);
    return Got::Reply;
}
