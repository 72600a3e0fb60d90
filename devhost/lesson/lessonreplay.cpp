#include "lesson/lessonreplay.h"

#include "classroom.h"
#include "traffic/trafficrecorder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The pages have this long to settle after the last delivery before the replay ends.
constexpr int SettleMsecs = 1500;
// A delivery waits this long at most for its page to report ready.
constexpr int ReadyWaitMsecs = 10000;

int seatOf(const QString &window)
{
    static const QRegularExpression pattern(QStringLiteral("^student ([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = pattern.match(window);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool isAdd(const TrafficLog::Entry &delivery)
{
    const QJsonObject message = QJsonDocument::fromJson(delivery.text.toUtf8()).object();
    return message.value(QStringLiteral("type")).toString() != QLatin1String("change");
}

bool isReadyReport(const TrafficLog::Entry &entry)
{
    return entry.crossing == TrafficLog::Crossing::PageToPlugin && entry.name == QLatin1String("ready");
}

} // namespace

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
        m_lost.insert(seat, entry.text);
        if (m_waitingSince >= 0)
            QTimer::singleShot(0, this, &LessonReplay::playNext);
        return;
    }
    if (!isReadyReport(entry) || seat == 0 || m_readySeats.contains(seat))
        return;
    m_readySeats.insert(seat);
    m_everReady.insert(seat);
    m_lost.remove(seat);
    // Called from inside the page's report: the delivery it released goes afterwards.
    if (m_waitingSince >= 0)
        QTimer::singleShot(0, this, &LessonReplay::playNext);
}

bool LessonReplay::load(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    m_deliveries.clear();
    m_afterReady.clear();
    QSet<QString> ready; // windows whose page reported ready since their last add
    int number = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++number;
        if (line.isEmpty())
            continue;
        TrafficLog::Entry entry;
        if (!TrafficRecorder::read(line, &entry)) {
            *problem = QStringLiteral("%1:%2: not a recorded crossing").arg(path).arg(number);
            return false;
        }
        const bool delivery = entry.name == QLatin1String("recvData") || entry.name == QLatin1String("closeWidget");
        if (seatOf(entry.window) == 0)
            continue;
        if (isReadyReport(entry))
            ready.insert(entry.window);
        if (entry.crossing != TrafficLog::Crossing::HostToPlugin || !delivery)
            continue;
        m_deliveries.append(entry);
        m_afterReady.append(ready.contains(entry.window));
        if (entry.name == QLatin1String("recvData") && isAdd(entry))
            ready.remove(entry.window);
    }
    if (m_deliveries.isEmpty()) {
        *problem = QStringLiteral("%1: no delivery to a student to play").arg(path);
        return false;
    }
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
    if (m_next >= m_deliveries.size())
        return;
    const qint64 start = m_deliveries.constFirst().msecs;
    while (m_next < m_deliveries.size()) {
        const TrafficLog::Entry &entry = m_deliveries.at(m_next);
        const qint64 due = qint64((entry.msecs - start) / m_speed);
        if (due > m_clock.elapsed()) {
            m_timer.start(int(due - m_clock.elapsed()));
            return;
        }
        const int seat = seatOf(entry.window);
        if (m_afterReady.at(m_next) && !m_readySeats.contains(seat) && !m_lost.contains(seat)) {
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
        if (entry.name == QLatin1String("recvData") && isAdd(entry))
            m_readySeats.remove(seat);
        if (entry.name == QLatin1String("closeWidget")) {
            m_classroom->closeStudent(seat);
            continue;
        }
        const QJsonObject message = QJsonDocument::fromJson(entry.text.toUtf8()).object();
        if (message.isEmpty() || !m_classroom->deliverTo(seat, message))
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
