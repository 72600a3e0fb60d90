/*
 * Wraps a hiredis reader and replaces its array constructor with one that adds up declared
 * elements before any room is made. Bytes go in through feed and whole replies come out of next;
 * an error from either stays.
 */
#include "replyreader.h"

#include <hiredis/hiredis.h>

ReplyReader::ReplyReader(qint64 maxElements)
    : m_reader(redisReaderCreate())
    , m_maxElements(maxElements)
{
    if (!m_reader) {
        m_error = QStringLiteral("no memory for a reply reader");
        return;
    }
    // The reader's functions are shared by every reader: this one gets a copy of its own.
    auto *functions = new redisReplyObjectFunctions(*m_reader->fn);
    m_plainArray = functions->createArray;
    functions->createArray = &ReplyReader::createArray;
    m_reader->fn = functions;
    // The reader hands this pointer on in its tasks, which is how the static createArray finds its
    // object.
    m_reader->privdata = this;
}

ReplyReader::~ReplyReader()
{
    if (!m_reader)
        return;
    // Fetched first and deleted last: freeing the reader may still call these functions for a
    // half-built reply.
    redisReplyObjectFunctions *functions = m_reader->fn;
    redisReaderFree(m_reader);
    delete functions;
}

void *ReplyReader::createArray(const redisReadTask *task, int elements)
{
    auto *self = static_cast<ReplyReader *>(task->privdata);
    // Nested arrays count together: with a bound of 10, an array of 4 holding two arrays of 4
    // makes 12 and is refused.
    self->m_elements += qMax(elements, 0);
    if (self->m_elements > self->m_maxElements)
        return nullptr;
    return self->m_plainArray(task, elements);
}

void ReplyReader::feed(const QByteArray &bytes)
{
    if (m_reader && !m_reader->err && redisReaderFeed(m_reader, bytes.constData(), size_t(bytes.size())) != REDIS_OK)
        m_error = QString::fromUtf8(m_reader->errstr);
}

ReplyReader::Got ReplyReader::next(redisReply **reply)
{
    *reply = nullptr;
    if (!m_reader)
        return Got::Broken;
    if (m_reader->err) {
        if (m_error.isEmpty())
            m_error = QString::fromUtf8(m_reader->errstr);
        return Got::Broken;
    }
    void *got = nullptr;
    if (redisReaderGetReply(m_reader, &got) != REDIS_OK) {
        // The reader knows a refused array only as a failed allocation, so the count tells the
        // real cause.
        m_error = m_elements > m_maxElements
                      ? QStringLiteral("a reply declares more than %1 elements").arg(m_maxElements)
                      : QString::fromUtf8(m_reader->errstr);
        return Got::Broken;
    }
    if (!got)
        return Got::Nothing;
    m_elements = 0;
    *reply = static_cast<redisReply *>(got);
    return Got::Reply;
}
