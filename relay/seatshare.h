#ifndef SEATSHARE_H
#define SEATSHARE_H

#include <QHash>
#include <QtGlobal>

// What one seat may send the teacher: so many answers and so many bytes a minute, the
// allowance filling up again as time passes, up to one minute's worth. A seat past either
// loses its excess answers, and only its own; a run of them is over once its allowance is
// full again, so that a seat that keeps at the edge gives one run, not one for each answer.
class SeatShare
{
public:
    SeatShare(int answersPerMinute, qint64 bytesPerMinute);

    enum class Verdict {
        Admitted,
        // Dropped, the first of a run.
        DroppedFirst,
        Dropped,
    };

    // An answer of bytes from seat at nowMsecs (any clock that only goes forward).
    // ended, when given, is set to how many answers the run just over dropped, or 0.
    Verdict admit(int seat, qint64 bytes, qint64 nowMsecs, qint64 *ended = nullptr);

    int answersPerMinute() const { return m_answers; }
    qint64 bytesPerMinute() const { return m_bytes; }

private:
    struct Allowance
    {
        double answers = 0;
        double bytes = 0;
        qint64 at = 0;
        qint64 dropped = 0;
        bool dropping = false;
    };

    int m_answers;
    qint64 m_bytes;
    QHash<int, Allowance> m_seats;
};

#endif // SEATSHARE_H
