// One process of a lesson over a broker, with engine-less windows whose pages the test plays:
// the dev host's own options, a command a line on standard input, what the pages got on
// standard output.
//
//   start | publish N | answer [TAG] | end | quit
//
//   open CODE | items SEAT [..] | answer PAYLOAD | closed | broker connected | broker lost WHY
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "fakeportal.h"
#include "lessonpeer.h"
#include "pluginwebview.h"
#include "relay/redistransport.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QApplication>
#include <QJsonDocument>

namespace {

// Compact JSON has no line breaks of its own and escapes those inside strings, so an items report
// stays on one line of output.
QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    LessonPeer peer;
    // Zero means the peer opened; any other status becomes the process's exit code before a
    // classroom or portal exists.
    if (const int status = peer.open(app.arguments(), QStringLiteral("brokerpeer"), QStringLiteral(TAMSEL_MODULE_PATH)))
        return status;

    LessonProcess &lesson = *peer.lesson;
    TrafficLog *traffic = lesson.startTraffic();
    // Both limits are set before the classroom opens, so they already hold for whatever its
    // opening logs.
    traffic->setLimit(peer.options.settings.trafficLogLimit);
    traffic->setCharLimit(peer.options.settings.trafficLogChars);
    Classroom &classroom = *lesson.openClassroom();
    if (!lesson.attach())
        return 1;
    FakePortal portal(&classroom, lesson.traffic());
    classroom.addSeats(peer.options.students);
    // In another role, publish and end match no branch below and are dropped without a word, as an
    // unknown verb is.
    const bool teacher = peer.options.broker.role == BrokerSettings::Role::Teacher;

    QObject::connect(classroom.relay(), &LessonRelay::lessonOpened, [](const QString &code) { say(QStringLiteral("open ") + code); });
    QObject::connect(classroom.relay(), &LessonRelay::lessonClosed, [] { say(QStringLiteral("closed")); });
    // Connected after the portal, so that a page's items already hold what it was just given.
    QObject::connect(classroom.seats(), &ClassroomSeats::windowOpened, [&](QWidget *window, const QString &name) {
        auto *view = qobject_cast<PluginWebView *>(window);
        if (!view)
            return;
        // Read once as the window opens and captured by value, with the view and the name, because
        // this handler has returned by the time calls arrive. The portal and classroom are
        // captured by reference and live in main until run returns.
        const int seat = classroom.seats()->seatOf(view);
        QObject::connect(view, &PluginWebView::sig_invoked, [&, view, name, seat](const QString &call, const QString &text) {
            // A teacher's window reports the text of change calls just as it came. A student's
            // window reports, after an add or a change, the items the portal now holds for that
            // view, not the call's own text.
            if (name == QLatin1String("teacher")) {
                if (call == QLatin1String(Protocol::ChangedCall))
                    say(QStringLiteral("answer ") + text);
            } else if (call == QLatin1String(Protocol::ChangedCall) || call == QLatin1String(Protocol::AddedCall)) {
                say(QStringLiteral("items %1 %2").arg(seat).arg(compact(portal.items(view))));
            }
        });
    });

    // Counts on across publish commands, so texts don't repeat within a process: "publish 2" and
    // then "publish 1" give Q1, Q2 and Q3.
    int revision = 0;
    const auto command = [&](const QString &line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("start")) {
            classroom.start();
        } else if (verb == QLatin1String("publish") && teacher) {
            // A missing or non-numeric count reads as 0, and nothing is published.
            const int count = line.section(QLatin1Char(' '), 1).toInt();
            for (int i = 0; i < count; ++i)
                portal.publish(classroom.seats()->teacherWindow(), QStringLiteral("Q%1").arg(++revision), {QStringLiteral("yes")});
        } else if (verb == QLatin1String("answer")) {
            // Each student window of this process answers under its own seat number. For seat 2,
            // "answer late" sends {"items":[{"answer":{"seat":2,"tag":"late"}}]}. The tag is
            // everything after the first space, so it may hold spaces itself; without one the key
            // is left out.
            for (QWidget *window : classroom.seats()->studentWindows()) {
                QJsonObject answer{{QStringLiteral("seat"), classroom.seats()->seatOf(window)}};
                // A tag tells one answer of the seat's from another.
                if (!line.section(QLatin1Char(' '), 1).isEmpty())
                    answer.insert(QStringLiteral("tag"), line.section(QLatin1Char(' '), 1));
                portal.business(window, QLatin1String(Protocol::ChangedEvent),
                                QJsonObject{{QLatin1String(Protocol::ItemsKey),
                                             QJsonArray{QJsonObject{{QStringLiteral("answer"), answer}}}}});
            }
        } else if (verb == QLatin1String("end") && teacher) {
            portal.endQuestion(classroom.seats()->teacherWindow());
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    // Without a Redis transport there is nothing to connect to, and no broker lines are printed.
    // States other than these two pass in silence.
    if (auto *redis = lesson.broker().redisTransport()) {
        QObject::connect(redis, &RedisTransport::stateChanged, [](RedisTransport::State state, const QString &detail) {
            if (state == RedisTransport::State::Connected)
                say(QStringLiteral("broker connected"));
            else if (state == RedisTransport::State::Retrying)
                say(QStringLiteral("broker lost ") + detail);
        });
    }
    return peer.run(&app, command);
}
