#ifndef RESPSCANNER_H
#define RESPSCANNER_H

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QVector>

// Reads the headers of the broker's replies as they arrive, before the parser buffers
// anything: a length or a count beyond the bound is refused while it is still a header,
// so that no reply makes the process read or keep more than the bound.
class RespScanner
{
public:
    // The elements one reply may declare, its arrays' counts summed: the parser makes room
    // for an array's elements as soon as it reads the count, before any of them arrive.
    // Far above what the lesson's commands are answered with (500 entries a read).
    static constexpr qint64 MostElements = 1 << 20;
    // The strings of a reply kept for leading(): as long as an entry id or a key, no longer.
    static constexpr int LeadingBytes = 128;
    static constexpr int LeadingStrings = 4;

    explicit RespScanner(qint64 replyBytes, qint64 maxElements = MostElements);

    // Scans the next bytes of the stream. False with the reason once a reply is over the
    // bound or is no reply at all; the stream is not to be read further then.
    bool scan(const char *data, qint64 size, QString *why);
    // Whether scanning stopped at a reply that was longer than the bound, or declared more
    // elements than a reply may, and nothing else was wrong with it: a smaller read of the
    // same may do.
    bool tooLong() const { return m_tooLong; }
    // The first short strings of the reply under way, in order: for a stream read, the key
    // and the id of the entry it began with, so that one entry too long to read can be
    // named and passed.
    QByteArrayList leading() const { return m_leading; }

private:
    bool header(QString *why);
    // A whole value has been read: the arrays it completes close, and with the outermost
    // the reply ends.
    void valueDone();

    qint64 m_limit;
    qint64 m_maxElements;
    // Bytes of the reply under way, its header lines included.
    qint64 m_used = 0;
    // A bulk string's body still to come, its closing CRLF included.
    qint64 m_body = 0;
    // The header line read so far, for "$" and "*"; a status, error or integer line is
    // only counted.
    QByteArray m_line;
    bool m_inLine = false;
    bool m_countedLine = false;
    // Elements still to come in each array that is open, outermost first.
    QVector<qint64> m_open;
    // Elements the reply under way has declared, all its arrays together.
    qint64 m_elements = 0;
    QByteArrayList m_leading;
    // The short string whose body is being read, kept for m_leading.
    bool m_keeping = false;
    bool m_tooLong = false;
};

#endif // RESPSCANNER_H
