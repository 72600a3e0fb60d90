// The client's rough network: when and in which order each window's deliveries go, the
// held lines it leaves in the traffic, and a lesson over it with a chaotic client, in
// engine-less windows against the real plugin module.
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "lesson/clientchaos.h"
#include "lesson/deliveredlesson.h"
#include "fakeportal.h"
#include "classroom/hostsettings.h"
#include "jsontext.h"
#include "lesson/lessonrunner.h"
#include "network/linkschedule.h"
#include "classroom/pluginmodule.h"
#include "network/roughnetwork.h"
#include "traffic/trafficlog.h"

#include <QPointer>
#include <QtTest>

namespace {

// One delivery put on a link. The delay belongs to the send and not to the link, so a row can
// change it from one delivery to the next.
struct Send
{
    qint64 at = 0;
    LinkSchedule::Kind kind = LinkSchedule::Kind::Change;
    int delay = 0;
};

// "AT:KIND:DELAY ...", KIND c for a change and f for a fence (an add or a close).
QVector<Send> sends(const QString &text)
{
    QVector<Send> list;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each word needs all three parts: "10:f:0" is a fence sent at 10 with no delay. A kind
        // other than f is taken for a change, and a number that does not parse becomes 0.
        const QStringList parts = word.split(QLatin1Char(':'));
        list.append(Send{parts.at(0).toLongLong(),
                         parts.at(1) == QLatin1String("f") ? LinkSchedule::Kind::Fence : LinkSchedule::Kind::Change,
                         parts.at(2).toInt()});
    }
    return list;
}

// count changes AT apart, every fenceEvery-th a fence (none when 0), all with one delay.
QVector<Send> stream(int count, int apart, int fenceEvery, int delay)
{
    QVector<Send> list;
    for (int i = 0; i < count; ++i) {
        // The first send is a fence whenever there are any: with 6 they are the sends 0, 6, 12 and
        // so on, and with 1 every send. The test for more than 0 also keeps the remainder from
        // dividing by zero.
        const bool fence = fenceEvery > 0 && i % fenceEvery == 0;
        list.append(Send{qint64(i) * apart, fence ? LinkSchedule::Kind::Fence : LinkSchedule::Kind::Change, delay});
    }
    return list;
}

struct Release
{
    int sent = 0; // index into the sends
    qint64 at = 0;
};

// The releases stand in the order in which they went, the planned holds in the order of the sends.
// Release::sent leads from the one to the other.
struct Played
{
    QVector<Release> releases;
    QVector<int> plannedHolds;
};

// Plays the sends on one link as the network's timer does: whatever is due goes before
// the next send, and what is left goes at its time after the last.
Played play(const QVector<Send> &list, int jitter, int reorderWindow, quint32 seed = 1)
{
    // The seed fixes every draw, so a row gives the same result on each run.
    LinkSchedule link{QRandomGenerator(seed)};
    // The link names a delivery by the id it returned from hold; this leads back to the position
    // in the list.
    QHash<quint64, int> index;
    Played played;
    // Each round releases what is due at the earliest time and records that time, not the limit it
    // drains to. The loop ends because takeDue takes off the link what it returns.
    const auto drainUntil = [&](qint64 until) {
        while (link.nextDue() && *link.nextDue() <= until) {
            // Copied before the take, which changes what nextDue reports.
            const qint64 now = *link.nextDue();
            for (const quint64 id : link.takeDue(now))
                played.releases.append(Release{index.value(id), now});
        }
    };
    for (int i = 0; i < list.size(); ++i) {
        // A delivery due at the very moment of the next send goes before it, since the limit is
        // included.
        drainUntil(list.at(i).at);
        LinkProfile profile;
        profile.delayMsecs = list.at(i).delay;
        profile.jitterMsecs = jitter;
        profile.reorderWindow = reorderWindow;
        // A value no delay can give, so a hold the link left unset would fail the range check in
        // scheduleKeepsItsPromises.
        int hold = -1;
        index.insert(link.hold(list.at(i).at, profile, list.at(i).kind, &hold), i);
        played.plannedHolds.append(hold);
    }
    // No further send follows, so the limit is the largest time there is, and each delivery left
    // still goes at its own due time.
    drainUntil(std::numeric_limits<qint64>::max());
    return played;
}

QString releaseText(const Played &played)
{
    QStringList words;
    // Positions count from 0 in the list and from 1 in the text, so the second send going at 110
    // reads "2@110".
    for (const Release &release : played.releases)
        words.append(QStringLiteral("%1@%2").arg(release.sent + 1).arg(release.at));
    return words.join(QLatin1Char(' '));
}

TrafficLog::Entry delivery(const QString &window, const char *message)
{
    return TrafficLog::Entry{0, TrafficLog::Crossing::HostToPlugin, window, QStringLiteral("recvData"),
                             QString::fromUtf8(message)};
}

} // namespace

// Qt Test keeps column values in variants, so a vector of either type can be a column only when
// its element type is known to Qt's metatypes.
Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(TrafficLog::Entry)

class tst_RoughNetwork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void schedule_data();
    void schedule();
    void scheduleKeepsItsPromises_data();
    void scheduleKeepsItsPromises();
    void seededDraws_data();
    void seededDraws();

    void holdsDeliveriesOnTheWindowsLink();
    void deliveredItems_data();
    void deliveredItems();
    void lessonOverARoughNetworkWithChaos();

private:
    // Loaded once before the first test. Only the lesson with chaos attaches it; the other tests
    // work on the link, the network or the log alone.
    PluginModule m_module;
};

void tst_RoughNetwork::initTestCase()
{
    QVERIFY2(m_module.load(QStringLiteral(TAMSEL_MODULE_PATH)), qPrintable(m_module.errorString()));
}

// Cases whose order and times no draw can change: "N@T" is the N-th send going at T.
void tst_RoughNetwork::schedule_data()
{
    QTest::addColumn<QString>("sends");
    QTest::addColumn<int>("reorderWindow");
    QTest::addColumn<QString>("releases");

    // Each time is the send plus its delay: 0 + 100, 10 + 100 and 25 + 100.
    QTest::newRow("delay holds each for its time") << "0:c:100 10:c:100 25:c:100" << 0 << "1@100 2@110 3@125";
    QTest::newRow("no delay, nothing held long") << "0:c:0 5:c:0" << 0 << "1@0 2@5";
    // On their own the second would go at 10 and the third at 70. With a window of 0 neither may
    // pass the first, so all three go at 300.
    QTest::newRow("without a window a change waits for a slower one before it")
        << "0:c:300 10:c:0 20:c:50" << 0 << "1@300 2@300 3@300";
    // A window of 5 would let a change pass, but the second send is a fence and waits until 300.
    QTest::newRow("a fence waits for a slower change before it") << "0:c:300 10:f:0" << 5 << "1@300 2@300";
    // Here the fence is the slow one. It may not be passed either, so both changes wait for it in
    // spite of the window.
    QTest::newRow("a change waits for the slower add before it") << "0:f:300 10:c:0 20:c:0" << 5 << "1@300 2@300 3@300";
    // The first has gone at 50, before the second is sent at 100, so the second waits only its own
    // 10.
    QTest::newRow("an empty link lets the next go at once") << "0:c:50 100:c:10" << 3 << "1@50 2@110";
}

void tst_RoughNetwork::schedule()
{
    QFETCH(QString, sends);
    QFETCH(int, reorderWindow);
    QFETCH(QString, releases);
    // The column's variable hides the function of the same name, hence the leading colons.
    QCOMPARE(releaseText(play(::sends(sends), 0, reorderWindow)), releases);
}

// Whatever the draws: each delivery goes once, never before its delay, no sooner than
// planned, within its jitter, passed by at most the window's number of later changes;
// a fence passes nothing and is passed by nothing.
void tst_RoughNetwork::scheduleKeepsItsPromises_data()
{
    // The last column says whether some delivery must pass another, so a link that never reordered
    // would fail the rows that expect it.
    QTest::addColumn<QVector<Send>>("sends");
    QTest::addColumn<int>("jitter");
    QTest::addColumn<int>("reorderWindow");
    QTest::addColumn<bool>("reordered");

    QTest::newRow("jitter alone keeps the order") << stream(60, 5, 0, 100) << 200 << 0 << false;
    // All are sent at 0 and held for exactly 50, so neither send time nor jitter can bring one
    // forward. What passes here does so because of the window.
    QTest::newRow("a burst sent at once, window 1") << stream(40, 0, 0, 50) << 0 << 1 << true;
    QTest::newRow("a burst sent at once, window 3") << stream(40, 0, 0, 50) << 0 << 3 << true;
    QTest::newRow("a stream with jitter, window 2") << stream(80, 7, 0, 100) << 150 << 2 << true;
    QTest::newRow("fences among the changes") << stream(80, 3, 6, 100) << 150 << 4 << true;
    // The window of 4 and the jitter would both allow a change of order, but a fence can neither
    // pass nor be passed.
    QTest::newRow("every delivery a fence") << stream(30, 3, 1, 100) << 150 << 4 << false;
    QTest::newRow("the widest window") << stream(200, 1, 0, 20) << 500 << NetworkSettings::MaxReorderWindow << true;
}

void tst_RoughNetwork::scheduleKeepsItsPromises()
{
    QFETCH(QVector<Send>, sends);
    QFETCH(int, jitter);
    QFETCH(int, reorderWindow);
    QFETCH(bool, reordered);

    const Played played = play(sends, jitter, reorderWindow);
    QCOMPARE(played.releases.size(), sends.size());
    // The place each send took among the releases, with -1 for one not seen yet. As the counts are
    // equal and no send may show up twice, every place is filled by the end of the loop.
    QVector<int> position(sends.size(), -1);
    for (int at = 0; at < played.releases.size(); ++at) {
        const Release &release = played.releases.at(at);
        QCOMPARE(position.at(release.sent), -1);
        position[release.sent] = at;
        const Send &send = sends.at(release.sent);
        const int hold = played.plannedHolds.at(release.sent);
        // With a delay of 100 and a jitter of 150 the planned hold must lie from 100 to 250, both
        // included.
        QVERIFY(hold >= send.delay && hold <= send.delay + jitter);
        // A delivery may go later than planned, because it had to wait for another, but not
        // earlier.
        QVERIFY(release.at >= send.at + hold);
        QVERIFY(at == 0 || release.at >= played.releases.at(at - 1).at);
    }
    bool anyPassed = false;
    for (int i = 0; i < sends.size(); ++i) {
        int passedBy = 0;
        for (int later = i + 1; later < sends.size(); ++later) {
            // A later send with an earlier place has passed this one. If the second send goes
            // first, the first has been passed by one and the second by none.
            if (position.at(later) < position.at(i)) {
                ++passedBy;
                const bool fence = sends.at(i).kind == LinkSchedule::Kind::Fence
                                   || sends.at(later).kind == LinkSchedule::Kind::Fence;
                QVERIFY2(!fence, qPrintable(QStringLiteral("send %1 passed by %2 across a fence").arg(i).arg(later)));
            }
        }
        // The window bounds how many may pass one delivery, not how many one delivery may pass.
        QVERIFY2(passedBy <= reorderWindow, qPrintable(QStringLiteral("send %1 passed by %2").arg(i).arg(passedBy)));
        anyPassed = anyPassed || passedBy > 0;
    }
    QCOMPARE(anyPassed, reordered);
}

void tst_RoughNetwork::seededDraws_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("one seed, one plan") << 7u << 7u << true;
    QTest::newRow("another seed, another plan") << 7u << 8u << false;
}

void tst_RoughNetwork::seededDraws()
{
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(bool, same);
    const QVector<Send> lesson = stream(30, 5, 10, 100);
    // The texts hold both order and times, so a difference in either makes two plans unequal. The
    // seeds are fixed, so the row that expects two different plans cannot fail by chance.
    QCOMPARE(releaseText(play(lesson, 80, 3, first)) == releaseText(play(lesson, 80, 3, second)), same);
}

void tst_RoughNetwork::holdsDeliveriesOnTheWindowsLink()
{
    TrafficLog traffic;
    RoughNetwork network(&traffic, 3);
    // Only student 2 gets a delay; student 1 keeps the settings a new network starts with.
    network.settings().set(QStringLiteral("student 2"), NetworkSettings::Field::Delay, 30);
    QStringList gone;
    // The callback may run long after this lambda has returned, so it keeps its own copies of the
    // window and the name. The list is held by reference and has to outlive the network's sends.
    const auto send = [&](const QString &window, const QString &name, LinkSchedule::Kind kind) {
        network.send(window, kind, QStringLiteral("recvData"), QStringLiteral("{\"n\":\"%1\"}").arg(name),
                     [&gone, window, name] { gone.append(window + QLatin1Char(' ') + name); });
    };

    send(QStringLiteral("student 1"), QStringLiteral("a"), LinkSchedule::Kind::Change);
    // No event loop has run since the send, so on a link without delay the callback is called
    // before send returns.
    QCOMPARE(gone, QStringList({QStringLiteral("student 1 a")}));
    send(QStringLiteral("student 2"), QStringLiteral("b"), LinkSchedule::Kind::Fence);
    send(QStringLiteral("student 2"), QStringLiteral("c"), LinkSchedule::Kind::Change);
    // Ideal again, but behind what is still held on the way.
    network.settings().set(QStringLiteral("student 2"), NetworkSettings::Field::Delay, 0);
    // With its delay back at 0 this one would go at once on an empty link. As b and c are still on
    // the way, it is held as the third.
    send(QStringLiteral("student 2"), QStringLiteral("d"), LinkSchedule::Kind::Change);
    QCOMPARE(gone.size(), 1);
    QCOMPARE(network.heldCount(), 3);

    QStringList held;
    // The log holds nothing but the three held lines: the delivery to student 1, which went
    // straight through, left none. The line for d says 0 ms, its own planned hold, although it
    // waits behind the others.
    for (const TrafficLog::Entry &entry : traffic.entries())
        held.append(QStringLiteral("%1 [%2] %3 %4").arg(TrafficLog::crossingKey(entry.crossing), entry.window,
                                                        entry.name, entry.text));
    QCOMPARE(held, QStringList({QStringLiteral(R"(client [student 2] held recvData 30 ms {"n":"b"})"),
                                QStringLiteral(R"(client [student 2] held recvData 30 ms {"n":"c"})"),
                                QStringLiteral(R"(client [student 2] held recvData 0 ms {"n":"d"})")}));

    // The waiting runs the event loop, without which the network's timer could not release
    // anything.
    QTRY_COMPARE_WITH_TIMEOUT(network.heldCount(), 0, 2000);
    QCOMPARE(gone, QStringList({QStringLiteral("student 1 a"), QStringLiteral("student 2 b"),
                                QStringLiteral("student 2 c"), QStringLiteral("student 2 d")}));
}

void tst_RoughNetwork::deliveredItems_data()
{
    QTest::addColumn<QVector<TrafficLog::Entry>>("entries");
    QTest::addColumn<QString>("items");

    const QString s1 = QStringLiteral("student 1");
    // The add brings an item of its own, but the rows expect only the items of the changes that
    // follow it.
    const char *add = R"({"type":"add","data":{"items":[{"opening":1}]}})";
    const char *change1 = R"({"type":"change","data":{"items":[{"r":1}]}})";
    const char *change23 = R"({"type":"change","data":{"items":[{"r":2},{"r":3}]}})";
    // The result keeps the order of delivery, 2, 3, 1, and does not sort by revision.
    QTest::newRow("every change since the add, in delivery order")
        << QVector<TrafficLog::Entry>{delivery(s1, add), delivery(s1, change23), delivery(s1, change1)}
        << R"([{"r":2},{"r":3},{"r":1}])";
    // The item of the first change falls away with the second add, so only 2 and 3 are left.
    QTest::newRow("a second add starts over")
        << QVector<TrafficLog::Entry>{delivery(s1, add), delivery(s1, change1), delivery(s1, add), delivery(s1, change23)}
        << R"([{"r":2},{"r":3}])";
    QTest::newRow("a message without a type starts over too")
        << QVector<TrafficLog::Entry>{delivery(s1, change1), delivery(s1, R"({"data":{}})"), delivery(s1, change23)}
        << R"([{"r":2},{"r":3}])";
    // The ping neither adds its 9 nor drops the item gathered before it.
    QTest::newRow("another type changes nothing")
        << QVector<TrafficLog::Entry>{delivery(s1, change1), delivery(s1, R"({"type":"ping","data":{"items":[9]}})")}
        << R"([{"r":1}])";
    // A held line is a note that a delivery is waiting and not the delivery itself, so it must add
    // nothing even with a change's text.
    TrafficLog::Entry held = delivery(s1, change23);
    held.crossing = TrafficLog::Crossing::Client;
    held.name = QStringLiteral("held");
    // The name "student 10" begins with "student 1", so windows have to be compared by their whole
    // name.
    QTest::newRow("other windows and held lines do not count")
        << QVector<TrafficLog::Entry>{delivery(QStringLiteral("student 10"), change1), held, delivery(s1, change1)}
        << R"([{"r":1}])";
}

void tst_RoughNetwork::deliveredItems()
{
    QFETCH(QVector<TrafficLog::Entry>, entries);
    QFETCH(QString, items);

    TrafficLog traffic;
    // The entries go in through the log's own record, in the order of the row, which is the order
    // the result depends on.
    for (const TrafficLog::Entry &entry : entries)
        traffic.record(entry.crossing, entry.window, entry.name, entry.text);
    QCOMPARE(jsonText(DeliveredLesson::items(traffic, QStringLiteral("student 1"))), items);
}

// A lesson of quick changes on rough links while the client reloads pages and delivers
// the lesson again: each page ends with every item once, in the order its client
// delivered them, and the windows close only once their close has arrived.
void tst_RoughNetwork::lessonOverARoughNetworkWithChaos()
{
    HostSettings settings;
    TrafficLog traffic;
    RoughNetwork network(&traffic, 11);
    network.settings().set(QString(), NetworkSettings::Field::Delay, 20);
    network.settings().set(QString(), NetworkSettings::Field::Jitter, 60);
    network.settings().set(QString(), NetworkSettings::Field::ReorderWindow, 3);
    // The longer delay matters at the end of the test, where this student's close must still be on
    // its way after the relay has closed the lesson.
    network.settings().set(QStringLiteral("student 3"), NetworkSettings::Field::Delay, 150);
    Classroom classroom(settings, &traffic);
    // Set before any seat is added or the lesson starts, so that the lesson's deliveries use these
    // links from the first one on.
    classroom.seats()->setNetwork(&network);
    QVERIFY(classroom.attach(m_module.plugin()));
    FakePortal portal(&classroom, &traffic);
    ClientChaos chaos(&classroom, &portal, &traffic);

    classroom.addSeats(3);
    classroom.start();
    // The chaos and the questions wait until the relay has opened the lesson.
    QTRY_VERIFY_WITH_TIMEOUT(classroom.relay()->isLessonOpen(), 2000);
    chaos.start(4);
    for (int revision = 1; revision <= 12; ++revision) {
        portal.publish(classroom.seats()->teacherWindow(), QStringLiteral("Q%1").arg(revision), {QStringLiteral("a")});
        // Waiting for the relay to count this change before the next question goes out keeps the
        // number of changes equal to the revision.
        QTRY_COMPARE_WITH_TIMEOUT(classroom.relay()->changes().size(), revision, 2000);
        // Pauses of 15 ms are shorter than the delay of 20, so changes overlap on the links. After
        // questions 4, 8 and 12 a longer pause gives the chaos time to act, as qWait keeps the
        // event loop running.
        QTest::qWait(revision % 4 == 0 ? ClientChaos::MaxPauseMsecs / 2 : 15);
    }
    // The chaos has to stop before the wait for an empty network, since another delivery of the
    // lesson would put more on the links.
    chaos.stop();
    QTRY_COMPARE_WITH_TIMEOUT(network.heldCount(), 0, 5000);

    const QJsonArray published = LessonRunner::publishedItems(&classroom);
    // Twelve questions were published, one in each round.
    QCOMPARE(published.size(), 12);
    for (int seat = 1; seat <= 3; ++seat) {
        const QString name = QStringLiteral("student %1").arg(seat);
        const QJsonArray delivered = DeliveredLesson::items(traffic, name);
        // Changes may pass each other on the way, so what was delivered is compared with what was
        // published by its items and not as text. The page, in the next step, must match the
        // delivered order exactly.
        QVERIFY2(DeliveredLesson::sameItems(delivered, published), qPrintable(name + QLatin1Char(' ') + jsonText(delivered)));
        QTRY_COMPARE_WITH_TIMEOUT(jsonText(portal.items(classroom.seats()->studentWindow(seat))), jsonText(delivered), 2000);
    }
    QStringList clientLines;
    for (const TrafficLog::Entry &entry : traffic.entries()) {
        // Each name is kept once, however often it occurs. All three must turn up, which proves
        // that deliveries were held and that the chaos did both reload and redeliver.
        if (entry.crossing == TrafficLog::Crossing::Client && !clientLines.contains(entry.name))
            clientLines.append(entry.name);
    }
    // Which of them comes first in the log depends on timing, so the names are sorted before the
    // comparison.
    clientLines.sort();
    QCOMPARE(clientLines, QStringList({QStringLiteral("held"), QStringLiteral("redeliver"), QStringLiteral("reload")}));

    // A QPointer turns null when its window is destroyed, so the checks below can watch the
    // windows go without touching a deleted one.
    QVector<QPointer<QWidget>> students;
    for (QWidget *window : classroom.seats()->studentWindows())
        students.append(window);
    portal.endQuestion(classroom.seats()->teacherWindow());
    QTRY_VERIFY_WITH_TIMEOUT(!classroom.relay()->isLessonOpen(), 2000);
    // The slow link's close is still on the way.
    QVERIFY(students.at(2));
    // The last call this page has had is still a change, so its window is open because the close
    // has not reached it.
    QCOMPARE(portal.calls(students.at(2)).last().startsWith(QLatin1String("onSomethingChanged")), true);
    QTRY_VERIFY_WITH_TIMEOUT(!students.at(0) && !students.at(1) && !students.at(2), 3000);
}

QTEST_MAIN(tst_RoughNetwork)
#include "tst_roughnetwork.moc"
