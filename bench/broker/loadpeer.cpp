// One process of the fan-out run over a broker: the teacher, or a room of students whose
// engine-less pages are played here. The dev host's own options, a command a line on
// standard input:
//
//   start | expect COUNT | publish COUNT PACE_MS | report | quit
//
// and on standard output:
//
//   ready | lesson (every page here has its lesson) | complete (every page has COUNT changes)
//   published COUNT NS (the longest a change took from the page's event to dataSended)
//   window SEAT REV:NS,... (each change a page got, with its time since it was sent)
//   arrivals REV:NS,... (each change as it came over the broker, before the pages) | reported
#include "classroom/classroom.h"
#include "fakeportal.h"
#include "lessonpeer.h"
#include "monotonic.h"
#include "pluginwebview.h"
#include "relay/lessontransport.h"
#include "tamselprotocol.h"
#include "timedchanges.h"

#include <QApplication>
#include <QHash>
#include <QMap>
#include <QTimer>

namespace {

const QString RevisionKey = QStringLiteral("revision");
// Nanoseconds as text: a JSON number holds only 53 bits exactly.
const QString SentKey = QStringLiteral("sent");

// What a student's page got, as it got it.
struct PageLog
{
    bool hasLesson = false;
    qint64 calledAt = 0; // when the latest change call came in
    QVector<TimedChange> changes;
};

// The teacher's changes among items, each with its time since it was sent.
QVector<TimedChange> timed(const QJsonArray &items, qint64 now)
{
    QVector<TimedChange> changes;
    for (const QJsonValue &item : items) {
        const QJsonObject change = item.toObject();
        changes.append({change.value(RevisionKey).toInt(), now - change.value(SentKey).toString().toLongLong()});
    }
    return changes;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LessonPeer peer;
    if (const int status = peer.open(app.arguments(), QStringLiteral("loadpeer"), QStringLiteral(TAMSEL_MODULE_PATH)))
        return status;

    qint64 pendingStamp = 0;
    qint64 longestToHost = 0;
    QVector<TimedChange> arrivals;
    LessonProcess &lesson = *peer.lesson;
    Classroom &classroom = *lesson.openClassroom([&](IToolPlugin *plugin, LessonTransport *transport) {
        // Ahead of the relay, which takes the change once the host has it.
        QObject::connect(plugin, &IToolPlugin::dataSended, [&](QWidget *, const QJsonObject &) {
            if (pendingStamp) {
                longestToHost = qMax(longestToHost, qint64(monotonicNanos()) - pendingStamp);
                pendingStamp = 0;
            }
        });
        // Likewise: when a change has come over the broker, before any page has it.
        if (transport) {
            QObject::connect(transport, &LessonTransport::entryArrived, [&](const LessonEntry &entry) {
                const qint64 now = monotonicNanos();
                if (entry.kind == LessonEntry::Kind::Change && !entry.brokerId.isEmpty())
                    arrivals += timed(entry.message.value(QLatin1String(Protocol::DataKey)).toObject()
                                          .value(QLatin1String(Protocol::ItemsKey)).toArray(),
                                      now);
            });
        }
    });

    // The pages' own records, connected ahead of the portal that plays them: the time is
    // taken as the page call comes in.
    QMap<int, PageLog> pages;
    // Each window's seat, read from its name once.
    QHash<const QWidget *, int> seats;
    int expected = 0;
    int withLesson = 0;
    int complete = 0;
    QObject::connect(classroom.seats(), &ClassroomSeats::windowOpened, [&](QWidget *window) {
        auto *view = qobject_cast<PluginWebView *>(window);
        const int seat = classroom.seats()->seatOf(window);
        if (!view || !seat)
            return;
        seats.insert(view, seat);
        QObject::connect(view, &PluginWebView::sig_invoked, [&, seat](const QString &call, const QString &) {
            const qint64 now = monotonicNanos();
            PageLog &page = pages[seat];
            if (call == QLatin1String(Protocol::AddedCall) && !page.hasLesson) {
                page.hasLesson = true;
                if (++withLesson == peer.options.students)
                    say(QStringLiteral("lesson"));
            } else if (call == QLatin1String(Protocol::ChangedCall)) {
                // The items themselves come from the page that plays it, which reads them anyway.
                page.calledAt = now;
            }
        });
    });

    if (!lesson.attach())
        return 1;
    FakePortal portal(&classroom, lesson.traffic());
    // The pages keep their items; what the run checks is in their own records.
    portal.setKeepsCalls(false);
    portal.watchChanges([&](QWidget *window, const QJsonArray &items) {
        const auto seat = seats.constFind(window);
        if (seat == seats.cend())
            return;
        PageLog &page = pages[*seat];
        for (const TimedChange &change : timed(items, page.calledAt)) {
            page.changes.append(change);
            if (page.changes.size() == expected && ++complete == peer.options.students)
                say(QStringLiteral("complete"));
        }
    });
    classroom.addSeats(peer.options.students);

    // The teacher's page makes its changes itself, each stamped just before the event.
    QTimer pacer;
    int revision = 0;
    int lastRevision = 0;
    const auto published = [&] {
        pacer.stop();
        say(QStringLiteral("published %1 %2").arg(revision).arg(longestToHost));
    };
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        auto *teacher = qobject_cast<PluginWebView *>(classroom.seats()->teacherWindow());
        if (teacher && revision < lastRevision) {
            pendingStamp = monotonicNanos();
            const QJsonObject item{{RevisionKey, ++revision}, {SentKey, QString::number(pendingStamp)}};
            emit teacher->sig_business(QLatin1String(Protocol::ChangedEvent),
                                       QJsonObject{{QLatin1String(Protocol::ItemsKey), QJsonArray{item}}},
                                       QString());
        }
        if (!teacher || revision >= lastRevision)
            published();
    });

    const auto command = [&](const QString &line) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        if (verb == QLatin1String("start")) {
            classroom.start();
        } else if (verb == QLatin1String("expect")) {
            expected = words.value(1).toInt();
        } else if (verb == QLatin1String("publish")) {
            lastRevision = revision + qMax(0, words.value(1).toInt());
            pacer.start(qMax(0, words.value(2).toInt()));
        } else if (verb == QLatin1String("report")) {
            for (auto page = pages.cbegin(); page != pages.cend(); ++page)
                say(QStringLiteral("window %1 %2").arg(page.key()).arg(formatTimedChanges(page->changes)));
            say(QStringLiteral("arrivals ") + formatTimedChanges(arrivals));
            say(QStringLiteral("reported"));
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    return peer.run(&app, command);
}
