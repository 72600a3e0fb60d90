#include "lesson/lessonreplay.h"

#include "classroom.h"
#include "traffic/trafficrecorder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The pages have this long to settle after the last delivery before the replay ends.
constexpr int SettleMsecs = 1500;

int seatOf(const QString &window)
{
    static const QRegularExpression pattern(QStringLiteral("^student ([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch match = pattern.match(window);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

LessonReplay::LessonReplay(Classroom *classroom, QObject *parent)
    : QObject(parent)
    , m_classroom(classroom)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LessonReplay::playNext);
}

bool LessonReplay::load(const QString &path, QString *problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    m_deliveries.clear();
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
        if (entry.crossing == TrafficLog::Crossing::HostToPlugin && delivery && seatOf(entry.window) > 0)
            m_deliveries.append(entry);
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
    m_clock.start();
    playNext();
}

void LessonReplay::playNext()
{
    const qint64 start = m_deliveries.constFirst().msecs;
    while (m_next < m_deliveries.size()) {
        const TrafficLog::Entry &entry = m_deliveries.at(m_next);
        const qint64 due = qint64((entry.msecs - start) / m_speed);
        if (due > m_clock.elapsed()) {
            m_timer.start(int(due - m_clock.elapsed()));
            return;
        }
        ++m_next;
        const int seat = seatOf(entry.window);
        if (entry.name == QLatin1String("closeWidget")) {
            m_classroom->closeStudent(seat);
            continue;
        }
        const QJsonObject message = QJsonDocument::fromJson(entry.text.toUtf8()).object();
        if (message.isEmpty() || !m_classroom->deliverTo(seat, message))
            ++m_skipped;
    }
    QTimer::singleShot(SettleMsecs, this, [this] {
        emit finished(m_skipped == 0, m_skipped == 0
                                          ? QStringLiteral("played back %1 deliveries").arg(m_deliveries.size())
                                          : QStringLiteral("played back %1 deliveries, %2 of them could not be delivered")
                                                .arg(m_deliveries.size())
                                                .arg(m_skipped));
    });
}
