/*
 * Keeps a refilling allowance for each seat, created full at the seat's first answer. Each call to
 * admit refills it for the time passed, ends a run of drops if it is full again, and only then
 * decides about the new answer.
 */
#include "seatshare.h"

namespace {

constexpr double MinuteMsecs = 60000.0;

} // namespace

SeatShare::SeatShare(int answersPerMinute, qint64 bytesPerMinute)
    : m_answers(qMax(1, answersPerMinute))
    , m_bytes(qMax<qint64>(1, bytesPerMinute))
{
}

SeatShare::Verdict SeatShare::admit(int seat, qint64 bytes, qint64 nowMsecs, qint64 *ended)
{
    if (ended)
        *ended = 0;
    auto found = m_seats.find(seat);
    if (found == m_seats.end())
        found = m_seats.insert(seat, Allowance{double(m_answers), double(m_bytes), nowMsecs, 0, false});
    Allowance &allowance = *found;
    const double minutes = double(qMax<qint64>(0, nowMsecs - allowance.at)) / MinuteMsecs;
    // An earlier time than the last one gives no refill and does not move the mark back, so no
    // span is credited twice.
    allowance.at = qMax(allowance.at, nowMsecs);
    // At 60 answers a minute, 500 ms give back half an answer, which is why the allowance is
    // fractional.
    allowance.answers = qMin(double(m_answers), allowance.answers + minutes * m_answers);
    allowance.bytes = qMin(double(m_bytes), allowance.bytes + minutes * double(m_bytes));
    if (allowance.dropping && allowance.answers >= m_answers && allowance.bytes >= double(m_bytes)) {
        if (ended)
            *ended = allowance.dropped;
        allowance.dropping = false;
        allowance.dropped = 0;
    }
    // During a run even an answer that would fit is dropped. Dropped answers take nothing from the
    // allowance, so it goes on filling.
    if (!allowance.dropping && allowance.answers >= 1 && allowance.bytes >= double(bytes)) {
        allowance.answers -= 1;
        allowance.bytes -= double(bytes);
        return Verdict::Admitted;
    }
    ++allowance.dropped;
    if (allowance.dropping)
        return Verdict::Dropped;
    allowance.dropping = true;
    return Verdict::DroppedFirst;
}
