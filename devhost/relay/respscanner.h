#ifndef RESPSCANNER_H
#define RESPSCANNER_H

#include <QByteArray>
#include <QString>
#include <QVector>

// Reads the headers of the broker's replies as they arrive, before the parser buffers
// anything: a length or a count beyond the bound is refused while it is still a header,
// so that no reply makes the process read or keep more than the bound.
class RespScanner
{
public:
    explicit RespScanner(qint64 replyBytes);

    // Scans the next bytes of the stream. False with the reason once a reply is over the
    // bound or is no reply at all; the stream is not to be read further then.
    bool scan(const char *data, qint64 size, QString *why);
    qint64 replyBytes() const { return m_limit; }

private:
    bool header(QString *why);
    // A whole value has been read: the arrays it completes close, and with the outermost
    // the reply ends.
    void valueDone();

    qint64 m_limit;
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
};

#endif // RESPSCANNER_H
