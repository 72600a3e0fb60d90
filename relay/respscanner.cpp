/*
 * Follows the reply stream as a small state machine: inside a bulk string's body, at the first
 * byte of a line, or inside a line. The state lives in members, so the input may be cut at any
 * byte and scan carries on with the next part. A finished line goes to header, which opens a body
 * or an array or ends a value, and valueDone then counts that value off the arrays around it.
 */
#include "respscanner.h"

#include <cstring>

namespace {

// "$" or "*", up to 20 digits and a sign, CRLF: anything longer is no length.
constexpr int LongestHeader = 24;
// The parser takes arrays nested this deep and no deeper.
constexpr int DeepestNesting = 7;
// The shortest element an array can hold, "+" CRLF: a count is bounded by the bytes left.
constexpr int ShortestElement = 3;

bool isCountedLine(char type)
{
    return type == '+' || type == '-' || type == ':';
}

} // namespace

RespScanner::RespScanner(qint64 replyBytes, qint64 maxElements)
    : m_limit(replyBytes)
    , m_maxElements(maxElements)
{
}

bool RespScanner::scan(const char *data, qint64 size, QString *why)
{
    qint64 at = 0;
    while (at < size) {
        // A body is skipped by its length and not searched for line ends, since it may hold any
        // bytes. It was added to m_used when its header was read, so nothing is counted here.
        if (m_body > 0) {
            const qint64 take = qMin(m_body, size - at);
            if (m_keeping)
                m_leading.last().append(data + at, int(take));
            m_body -= take;
            at += take;
            if (m_body == 0) {
                // The closing CRLF was copied along with the body and is taken off again.
                if (m_keeping)
                    m_leading.last().chop(2);
                m_keeping = false;
                valueDone();
            }
            continue;
        }
        if (!m_inLine) {
            const char type = data[at];
            if (!isCountedLine(type) && type != '$' && type != '*') {
                *why = QStringLiteral("a reply that starts with byte 0x%1").arg(uchar(type), 2, 16, QLatin1Char('0'));
                return false;
            }
            m_inLine = true;
            m_countedLine = isCountedLine(type);
            m_line = QByteArray(1, type);
            ++at;
            ++m_used;
            continue;
        }
        const auto *newline = static_cast<const char *>(std::memchr(data + at, '\n', size_t(size - at)));
        const qint64 take = newline ? newline - (data + at) + 1 : size - at;
        m_used += take;
        // Checked even while the line has no end yet, so a status or error line that never stops
        // is still refused at the limit.
        if (m_used > m_limit) {
            m_tooLong = true;
            *why = QStringLiteral("a reply longer than the limit of %1 bytes").arg(m_limit);
            return false;
        }
        if (!m_countedLine) {
            if (m_line.size() + take > LongestHeader) {
                *why = QStringLiteral("a length header longer than %1 bytes").arg(LongestHeader);
                return false;
            }
            m_line.append(data + at, int(take));
        }
        at += take;
        if (newline) {
            m_inLine = false;
            if (!header(why))
                return false;
        }
    }
    return true;
}

bool RespScanner::header(QString *why)
{
    if (m_countedLine) {
        valueDone();
        return true;
    }
    bool ok = false;
    // For "$12" CRLF, five bytes, mid(1, 2) gives "12". A line without the CR leaves ok false and
    // is refused.
    const qint64 number = m_line.endsWith("\r\n") ? m_line.mid(1, m_line.size() - 3).toLongLong(&ok) : 0;
    if (!ok || number < -1) {
        *why = QStringLiteral("a malformed length header");
        return false;
    }
    // A nil and an empty array have nothing after their header, so they are whole values already.
    // "$0" is not: its body is still the two bytes of CRLF.
    if (number <= 0 && (m_line.at(0) == '*' || number == -1)) {
        valueDone();
        return true;
    }
    if (m_line.at(0) == '$') {
        if (number + 2 > m_limit - m_used) {
            m_tooLong = true;
            *why = QStringLiteral("a bulk string of %1 bytes, over the limit of %2 bytes").arg(number).arg(m_limit);
            return false;
        }
        // The body is counted now, so that what is still to come is known to fit.
        m_body = number + 2;
        m_used += m_body;
        m_keeping = number <= LeadingBytes && m_leading.size() < LeadingStrings;
        if (m_keeping)
            m_leading.append(QByteArray());
        return true;
    }
    // With 100 bytes left, at most 33 elements of three bytes can follow, so "*34" is refused at
    // its header.
    if (number > (m_limit - m_used) / ShortestElement) {
        m_tooLong = true;
        *why = QStringLiteral("an array of %1 elements, over the limit of %2 bytes").arg(number).arg(m_limit);
        return false;
    }
    m_elements += number;
    if (m_elements > m_maxElements) {
        m_tooLong = true;
        *why = QStringLiteral("a reply that declares more than %1 elements").arg(m_maxElements);
        return false;
    }
    if (m_open.size() >= DeepestNesting) {
        *why = QStringLiteral("arrays nested deeper than %1").arg(DeepestNesting);
        return false;
    }
    m_open.append(number);
    return true;
}

void RespScanner::valueDone()
{
    // An array that closes is itself one element of the array around it, hence the loop. For an
    // array of two whose first element is an array of one, m_open is [2, 1]; the first string
    // closes the inner array and leaves [1], and the next value closes the outer one.
    while (!m_open.isEmpty()) {
        if (--m_open.last() > 0)
            return;
        m_open.removeLast();
    }
    // A refused reply does not get here, so leading() still has its strings after scan returns
    // false.
    m_used = 0;
    m_elements = 0;
    m_leading.clear();
}
