/*
 * Walks through the recorded deliveries with one index and one clock: playNext hands over whatever
 * is due, then arms the timer for the next delivery or for the end of a wait. Traffic rows from
 * the replayed windows come back through onTraffic, which marks seats ready or lost and wakes a
 * waiting playNext. A recording must be loaded before play, which resets the state of the run.
 * After the last delivery a settling pause leads to finish, which judges the run.
 */
#include "lesson/lessonreplay.h"

#include "classroom/classroom.h"
#include "traffic/recordedlesson.h"
#include "traffic/recordingreader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The pages have this long to settle after the last delivery before the replay ends.
constexpr int SettleMsecs = 1500;
// A delivery waits this long at most for its page to report ready.
constexpr int ReadyWaitMsecs = 10000;

} // namespace

using Recording::isAdd;
using Recording::isReadyReport;
using Recording::seatOf;

LessonReplay::LessonReplay(Classroom *classroom, QObject *parent)
    : QObject(parent)
    , m_classroom(classroom)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LessonReplay::playNext);
    connect(classroom->traffic(), &TrafficLog::inserted, this,
            [this](int, const TrafficLog::Entry &entry) { onTraffic(entry); });
}

void LessonReplay::onTraffic(const TrafficLog::Entry &entry)
{
    const int seat = seatOf(entry.window);
    if (seat != 0 && entry.crossing == TrafficLog::Crossing::Problem
        && (entry.name == QLatin1String("load failed") || entry.name == QLatin1String("page crashed"))) {
        // A lost seat holds up no further delivery. The wake-up is queued, since this runs inside
        // the log's inserted signal.
        m_lost.insert(seat, entry.text);
        if (m_waitingSince >= 0)
            QTimer::singleShot(0, this, &LessonReplay::playNext);
        return;
    }
    if (!isReadyReport(entry) || seat == 0 || m_readySeats.contains(seat))
        return;
    m_readySeats.insert(seat);
    m_everReady.insert(seat);
    // A page that reports after it was given up counts as ready after all.
    m_lost.remove(seat);
    // Called from inside the page's report: the delivery it released goes afterwards.
    if (m_waitingSince >= 0)
        QTimer::singleShot(0, this, &LessonReplay::playNext);
}

bool LessonReplay::load(const QString &path, QString *problem)
{
    QFile file;
    RecordedLesson lesson;
    if (!RecordingReader::openFile(&file, path, problem) || !lesson.read(&file, path, problem))
        return false;
    // Taken over only once everything has been read, so a failed load leaves the former recording
    // in place.
    m_deliveries = lesson.deliveries;
    m_afterReady = lesson.afterReady;
    m_notes = lesson.notes;
    return true;
}

void LessonReplay::play(double speed)
{
    m_speed = speed;
    m_next = 0;
    m_skipped = 0;
    m_readySeats.clear();
    m_everReady.clear();
    m_delivered.clear();
    m_lost.clear();
    m_waitingSince = -1;
    m_clock.start();
    playNext();
}

void LessonReplay::playNext()
{
    // Called by the timer or by a page's report, whichever comes first: the other is moot.
    m_timer.stop();
    // Several reports can each queue a call; one that comes after the last delivery must not
    // schedule finish again.
    if (m_next >= m_deliveries.size())
        return;
    const qint64 start = m_deliveries.constFirst().msecs;
    while (m_next < m_deliveries.size()) {
        const TrafficLog::Entry &entry = m_deliveries.at(m_next);
        // Times count from the first delivery: with that at 5000 ms, one at 9000 ms is due 2000 ms
        // into a replay at speed 2.
        const qint64 due = qint64((entry.msecs - start) / m_speed);
        if (due > m_clock.elapsed()) {
            m_timer.start(int(due - m_clock.elapsed()));
            return;
        }
        const int seat = seatOf(entry.window);
        if (m_afterReady.at(m_next) && !m_readySeats.contains(seat) && !m_lost.contains(seat)) {
            // Set once for a wait, so being woken by another seat's report does not prolong it.
            if (m_waitingSince < 0)
                m_waitingSince = m_clock.elapsed();
            const qint64 left = m_waitingSince + ReadyWaitMsecs - m_clock.elapsed();
            if (left > 0) {
                m_timer.start(int(left));
                return;
            }
            m_lost.insert(seat, QStringLiteral("a delivery waited %1 ms for it").arg(ReadyWaitMsecs));
        }
        m_waitingSince = -1;
        ++m_next;
        // An add calls for a new ready report. The old one is dropped before the delivery below,
        // so that a report made during that delivery is kept.
        if (entry.name == QLatin1String("recvData") && isAdd(entry))
            m_readySeats.remove(seat);
        if (entry.name == QLatin1String("closeWidget")) {
            m_classroom->seats()->closeStudent(seat);
            continue;
        }
        const QJsonObject message = QJsonDocument::fromJson(entry.text.toUtf8()).object();
        if (message.isEmpty() || !m_classroom->seats()->deliverTo(seat, message))
            ++m_skipped;
        else
            m_delivered.insert(seat);
    }
    QTimer::singleShot(SettleMsecs, this, &LessonReplay::finish);
}

void LessonReplay::finish()
{
    QString message = QStringLiteral("played back %1 deliveries").arg(m_deliveries.size());
    if (m_skipped > 0)
        message += QStringLiteral(", %1 of them could not be delivered").arg(m_skipped);
    // Seats that were given nothing are not judged. They are sorted because a QSet has no fixed
    // order.
    QList<int> silent = (m_delivered - m_everReady).values();
    std::sort(silent.begin(), silent.end());
    for (int seat : qAsConst(silent)) {
        const QString why = m_lost.value(seat);
        message += QStringLiteral("; student %1's page never reported ready%2")
                       .arg(seat)
                       .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    emit finished(m_skipped == 0 && silent.isEmpty(), message);
}
