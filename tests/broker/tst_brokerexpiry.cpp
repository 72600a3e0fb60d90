// The broker forgets every lesson, with the users scripts/run-broker.sh makes: an ended
// lesson's keys after the linger time, an abandoned one's after the idle time, and many
// short lessons leave its memory where it was.
#include "boundedbroker.h"
#include "lessonfixture.h"
#include "relay/lessonkeys.h"
#include "relay/redistransport.h"

#include <QtTest>

#include <limits>
#include <memory>
#include <vector>

namespace {

// The answer a student page gives, as the relay passes it on.
const QJsonObject Answer{{QStringLiteral("type"), QStringLiteral("change")},
                         {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{
                                                      {QStringLiteral("answer"), QJsonObject{{QStringLiteral("seat"), 1}}}}}}}}};

} // namespace

class tst_BrokerExpiry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void endedLessonLingers();
    void abandonedLessonExpires();
    void manyShortLessonsLeaveNothing();

private:
    // A role's process with its credentials and the lesson's times in its settings file.
    QStringList withTimes(const QString &role, int seat, const QJsonObject &times);
    qint64 keysLeft() { return m_admin.run({"DBSIZE"}).toLongLong(); }
    qint64 msecsToLive(const QByteArray &key) { return m_admin.run({"PTTL", key}).toLongLong(); }

    std::unique_ptr<BoundedBroker> m_broker;
    AdminClient m_admin;
    QTemporaryDir m_dir;
};

void tst_BrokerExpiry::initTestCase()
{
    m_broker = std::make_unique<BoundedBroker>(QStringList{QStringLiteral("--seats"), QStringLiteral("1,2,3")});
    QString why;
    QVERIFY2(m_broker->start(&why), qPrintable(why));
    QVERIFY(m_broker->openAdmin(m_admin));
    QVERIFY(m_dir.isValid());
}

void tst_BrokerExpiry::init()
{
    QCOMPARE(m_admin.run({"FLUSHALL"}), QByteArray("OK"));
}

QStringList tst_BrokerExpiry::withTimes(const QString &role, int seat, const QJsonObject &times)
{
    QStringList arguments = m_broker->arguments(role, seat);
    arguments[1] = settingsWith(arguments[1], times, m_dir.path());
    return arguments;
}

// Seat 3's machine goes down before the end and never deletes its answers: the teacher's
// end gives them, and the lesson's stream, the linger time, as it does the others'.
void tst_BrokerExpiry::endedLessonLingers()
{
    const QJsonObject times{{QStringLiteral("lessonLingerSecs"), 1}};
    std::unique_ptr<Peer> students[4];
    for (int seat : {1, 2, 3}) {
        students[seat] = std::make_unique<Peer>(withTimes(QStringLiteral("student"), seat, times));
        QVERIFY2(students[seat]->waitFor(QStringLiteral("ready")), qPrintable(students[seat]->errorText()));
    }
    Peer teacher(withTimes(QStringLiteral("teacher"), 1, times) + QStringList{QStringLiteral("--room"), QStringLiteral("3")});
    QVERIFY2(teacher.waitFor(QStringLiteral("ready")), qPrintable(teacher.errorText()));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 2"));
    for (int seat : {1, 2, 3}) {
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(2), WaitMsecs);
        students[seat]->send(QStringLiteral("answer"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 3, WaitMsecs);
    // While the lesson runs, its stream and the answers have the idle time to live.
    QTRY_VERIFY_WITH_TIMEOUT(msecsToLive(LessonKeys::lesson(Lesson)) > 1000, WaitMsecs);
    QTRY_VERIFY_WITH_TIMEOUT(msecsToLive(LessonKeys::answers(Lesson, 3)) > 1000, WaitMsecs);
    students[3]->kill();

    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2})
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
    QTRY_COMPARE_WITH_TIMEOUT(keysLeft(), qint64(0), WaitMsecs);
    QVERIFY2(!teacher.errorText().contains(QLatin1String("refused")), qPrintable(teacher.errorText()));
}

// The teacher's pings renew its lesson while it says nothing; once it is gone, nothing
// does, the students' pings included, and every key goes after the idle time.
void tst_BrokerExpiry::abandonedLessonExpires()
{
    const QJsonObject times{{QStringLiteral("lessonIdleSecs"), 3}, {QStringLiteral("brokerPingMsecs"), 200}};
    Peer student(withTimes(QStringLiteral("student"), 1, times));
    QVERIFY2(student.waitFor(QStringLiteral("ready")), qPrintable(student.errorText()));
    Peer teacher(withTimes(QStringLiteral("teacher"), 1, times) + QStringList{QStringLiteral("--room"), QStringLiteral("1")});
    QVERIFY2(teacher.waitFor(QStringLiteral("ready")), qPrintable(teacher.errorText()));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(1), WaitMsecs);
    student.send(QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 1, WaitMsecs);

    const QByteArray lesson = LessonKeys::lesson(Lesson);
    QTRY_VERIFY_WITH_TIMEOUT(msecsToLive(lesson) > 0, WaitMsecs);
    // Its time to live runs down, and one of the teacher's pings raises it again: a reading
    // above the lowest seen so far, whenever the pings come on a busy machine.
    qint64 lowest = std::numeric_limits<qint64>::max();
    const auto raised = [&] {
        const qint64 now = msecsToLive(lesson);
        lowest = qMin(lowest, now);
        return now > lowest + 20;
    };
    QTRY_VERIFY_WITH_TIMEOUT(raised(), WaitMsecs);

    teacher.kill();
    QTRY_COMPARE_WITH_TIMEOUT(keysLeft(), qint64(0), WaitMsecs);
    QVERIFY(student.isRunning());
}

// Lessons of a teacher and a student each, in the test's own process, twenty at a time:
// each asks, hears an answer and ends. Once they have lingered, the broker holds no key and
// its memory is what it was before them. The figure to come back to is taken after one
// batch, and with the broker's log of refusals emptied each time: the first use of each
// command leaves its latency figures for good, and the log, of each role's probe refused,
// holds at most acllog-max-len entries however many lessons come.
void tst_BrokerExpiry::manyShortLessonsLeaveNothing()
{
    constexpr int Lessons = 200;
    constexpr int AtATime = 20;
    const auto settingsOf = [&](int lesson, BrokerSettings::Role role) {
        BrokerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = m_broker->redis().port();
        settings.lesson = QStringLiteral("short-%1").arg(lesson);
        settings.role = role;
        settings.roleSet = true;
        settings.room = 1;
        settings.lessonLingerSecs = 1;
        const QString name = role == BrokerSettings::Role::Teacher ? QStringLiteral("teacher") : QStringLiteral("seat-1");
        settings.user = m_broker->user(name);
        settings.password = m_broker->password(name);
        return settings;
    };
    qint64 peak = 0;
    const auto play = [&](int first) {
        std::vector<std::unique_ptr<RedisTransport>> teachers, students;
        int answers = 0;
        for (int lesson = first; lesson < first + AtATime; ++lesson) {
            teachers.push_back(std::make_unique<RedisTransport>(settingsOf(lesson, BrokerSettings::Role::Teacher)));
            students.push_back(std::make_unique<RedisTransport>(settingsOf(lesson, BrokerSettings::Role::Student)));
            connect(teachers.back().get(), &LessonTransport::answerArrived, this, [&answers] { ++answers; });
            // As a page does, once the question is there: the teacher hears answers from
            // when it came, and by then it is reading.
            RedisTransport *student = students.back().get();
            connect(student, &LessonTransport::entryArrived, this, [student](const LessonEntry &entry) {
                if (entry.kind == LessonEntry::Kind::Add)
                    student->sendAnswer(1, Answer);
            });
            teachers.back()->start();
            student->start();
            teachers.back()->publish(LessonEntry::Kind::Add, QJsonObject{{QStringLiteral("type"), QStringLiteral("add")}});
        }
        if (!waitUntil([&] { return answers == AtATime; }, WaitMsecs))
            return false;
        for (const auto &teacher : teachers)
            teacher->publish(LessonEntry::Kind::End, QJsonObject{{QStringLiteral("type"), QStringLiteral("change")}});
        // The end is written once each key of the lesson has the linger time to live, or is gone.
        const bool written = waitUntil([&] {
            for (int lesson = first; lesson < first + AtATime; ++lesson) {
                const QString name = QStringLiteral("short-%1").arg(lesson);
                for (const QByteArray &key : {LessonKeys::lesson(name), LessonKeys::answers(name, 1)}) {
                    const qint64 left = msecsToLive(key);
                    if (left == -1 || left > 1000)
                        return false;
                }
            }
            return true;
        }, WaitMsecs);
        peak = qMax(peak, m_admin.info("memory", "used_memory"));
        return written;
    };
    // Nothing of the lessons' but the broker's memory: no key, none of their connections.
    const auto settled = [&] {
        return waitUntil([&] {
            return keysLeft() == 0 && m_admin.info("clients", "connected_clients") == 1;
        }, WaitMsecs) && m_admin.run({"ACL", "LOG", "RESET"}) == "OK";
    };

    QVERIFY(play(Lessons));
    QVERIFY(settled());
    const qint64 start = m_admin.info("memory", "used_memory");
    QVERIFY(start > 0);
    for (int first = 0; first < Lessons; first += AtATime)
        QVERIFY(play(first));
    QVERIFY(settled());
    const qint64 end = m_admin.info("memory", "used_memory");
    qInfo("used memory: %lld bytes at the start, %lld at the most, %lld after %d lessons", start, peak, end, Lessons);
    QVERIFY2(end <= start + 16 * 1024, qPrintable(QStringLiteral("%1 bytes more than at the start").arg(end - start)));
}

QTEST_GUILESS_MAIN(tst_BrokerExpiry)
#include "tst_brokerexpiry.moc"
