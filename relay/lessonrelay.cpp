/*
 * Stands between the transport and the seats: teacher and student calls only send, and the
 * lesson's state changes when an entry arrives back through the transport. An add is kept and
 * empties the list of changes, each later change is appended, and catchUp replays both in that
 * order to one seat. The open flag holds back changes, late joins and catch-ups, while answers and
 * the end pass without it.
 */
#include "lessonrelay.h"

#include "answerrule.h"
#include "relayseats.h"
#include "tamselprotocol.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRelay, "tamsel.devhost.relay")

namespace {

QJsonObject message(const char *type, const QJsonObject &snapshot)
{
    return QJsonObject{{QLatin1String(Protocol::TypeKey), QLatin1String(type)},
                       {QLatin1String(Protocol::DataKey), snapshot}};
}

} // namespace

LessonRelay::LessonRelay(LessonTransport *transport, RelaySeats *seats, QObject *parent)
    : QObject(parent)
    , m_transport(transport)
    , m_seats(seats)
{
    connect(transport, &LessonTransport::entryArrived, this, &LessonRelay::onEntry);
    connect(transport, &LessonTransport::answerArrived, this, &LessonRelay::onAnswer);
}

void LessonRelay::onAnswer(int seat, const QJsonObject &answer, const QString &brokerId)
{
    // The teacher passes on only what a student may say: a change rebuilt from its items.
    QJsonObject change;
    QString why;
    // A refused answer stops here with its reason logged: it neither counts its seat as remote nor
    // reaches the teacher.
    if (!AnswerRule::rebuild(answer, &change, &why, m_answerSeatKey, seat)) {
        qCWarning(lcRelay).noquote() << QStringLiteral("seat %1: an answer dropped: %2").arg(seat).arg(why);
        return;
    }
    // An answer of this process's own student comes back over the broker too.
    if (!brokerId.isEmpty() && !m_seats->seatNumbers().contains(seat) && !m_remoteSeats.contains(seat)) {
        // The set counts a seat once however often it answers, so the signal goes out only when
        // the number grows. Nothing takes a seat out again, not even a new lesson.
        m_remoteSeats.insert(seat);
        emit remoteStudentsChanged(m_remoteSeats.size());
    }
    m_seats->deliverToTeacher(change, brokerId);
}

void LessonRelay::teacherStarted(const QJsonObject &snapshot)
{
    m_transport->publish(LessonEntry::Kind::Add, message(Protocol::AddType, snapshot));
}

void LessonRelay::teacherChanged(const QJsonObject &snapshot)
{
    // A change before the lesson opens has nobody to go to.
    if (m_lessonOpen)
        m_transport->publish(LessonEntry::Kind::Change, message(Protocol::ChangeType, snapshot));
}

void LessonRelay::teacherEnded(const QJsonObject &request)
{
    m_transport->publish(LessonEntry::Kind::End, request);
}

void LessonRelay::studentChanged(int seat, const QJsonObject &snapshot)
{
    m_transport->sendAnswer(seat, message(Protocol::ChangeType, snapshot));
}

void LessonRelay::seatJoined(int seat)
{
    if (!m_lessonOpen)
        return;
    // A seat whose window did not open is sent nothing.
    if (m_seats->openWindow(seat))
        catchUp(seat);
}

bool LessonRelay::catchUp(int seat)
{
    if (!m_lessonOpen)
        return false;
    if (!m_seats->hasWindow(seat))
        m_seats->openWindow(seat);
    // The replay comes from this relay's own memory, so it carries no broker id even when the
    // entries once did.
    m_seats->deliver(seat, m_addMessage, QString());
    for (const QJsonObject &change : qAsConst(m_changes))
        m_seats->deliver(seat, change, QString());
    return true;
}

void LessonRelay::onEntry(const LessonEntry &entry)
{
    switch (entry.kind) {
    case LessonEntry::Kind::Add:
        open(entry);
        break;
    case LessonEntry::Kind::Change:
        if (!m_lessonOpen)
            return;
        // Arrival order is kept, because catchUp replays the list from front to back.
        m_changes.append(entry.message);
        m_seats->deliverToEach(m_seats->seatNumbers(), entry.message, entry.brokerId);
        break;
    case LessonEntry::Kind::End:
        close();
        break;
    }
}

// An add starts the lesson over, for every seat in the room.
void LessonRelay::open(const LessonEntry &entry)
{
    m_addMessage = entry.message;
    // The outer data key is the one message() adds, the inner one is the snapshot's own. A missing
    // level gives an empty object, and so an empty code.
    m_lessonCode = entry.message.value(QLatin1String(Protocol::DataKey)).toObject()
                       .value(QLatin1String(Protocol::DataKey)).toObject()
                       .value(QLatin1String(Protocol::LessonCodeKey)).toString();
    m_changes.clear();
    m_lessonOpen = true;
    for (int seat : m_seats->seatNumbers()) {
        if (!m_seats->hasWindow(seat))
            m_seats->openWindow(seat);
        m_seats->deliver(seat, m_addMessage, entry.brokerId);
    }
    emit lessonOpened(m_lessonCode);
}

void LessonRelay::close()
{
    m_seats->closeSeats();
    // Only the flag is reset: the code and the changes can still be read until the next add.
    m_lessonOpen = false;
    emit lessonClosed();
}
