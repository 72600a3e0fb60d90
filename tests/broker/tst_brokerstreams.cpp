// The lesson's streams as they hold up over time: a history of earlier adds, an answer
// sent twice, an entry far in the future above the teacher's next write, and replies no
// real broker sends.
#include "brokerclient.h"
#include "cuttingproxy.h"
#include "fakebroker.h"
#include "lessonfixture.h"
#include "relay/lessonkeys.h"

#include <QtTest>

#include <memory>

namespace {

const QByteArray LessonKey = LessonKeys::lesson(Lesson);

QByteArray answersOf(int seat)
{
    return LessonKeys::answers(Lesson, seat);
}

QByteArray bulk(const QByteArray &text)
{
    return '$' + QByteArray::number(text.size()) + "\r\n" + text + "\r\n";
}

// Whether any page line of the seat held an item of the earlier lesson.
bool sawEarlierLesson(const Peer &peer, int seat)
{
    for (const QString &items : peer.lines(QStringLiteral("items %1 ").arg(seat))) {
        if (items.contains(QLatin1String("OLD")))
            return true;
    }
    return false;
}

// A broker with one user for every role, a teacher and the student in seat 1, the lesson open.
struct OpenLesson
{
    RedisServer redis;
    std::unique_ptr<Peer> teacher;
    std::unique_ptr<Peer> student;

    bool open()
    {
        if (!redis.start())
            return false;
        teacher = std::make_unique<Peer>(networked(redis, QStringLiteral("teacher")));
        student = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), 1));
        if (!teacher->waitFor(QStringLiteral("ready")))
            return false;
        teacher->send(QStringLiteral("start"));
        return student->waitFor(QStringLiteral("open LESSON"));
    }
};

} // namespace

class tst_BrokerStreams : public QObject
{
    Q_OBJECT

private slots:
    void historyBeforeTheLatestAdd();
    void resentAnswerReachesTheTeacherOnce();
    void teacherHearsAnswersFromNowOn();
    void lostReplyOfTheTeachersWrite();
    void farFutureIdAboveTheTeacher();
    void largestIdAboveTheTeacher();
    void unreadableReplies_data();
    void unreadableReplies();
};

// The stream holds an earlier add and its change before the teacher's: a student who
// joins late, or comes back, gets exactly the latest add and the changes since.
void tst_BrokerStreams::historyBeforeTheLatestAdd()
{
    RedisServer redis;
    QVERIFY(redis.start());
    BrokerClient earlier;
    QVERIFY(earlier.open(redis.port()));
    const QByteArray lesson = Lesson.toUtf8();
    const QByteArray earlierAdd = R"({"type":"add","data":{"data":{"lessonCode":"OLD"},"title":"Quick question","items":[]}})";
    QCOMPARE(earlier.run({"XADD", LessonKey, "*", "lesson", lesson, "seq", "1", "message", earlierAdd}),
             QStringLiteral("id"));
    QCOMPARE(earlier.run({"XADD", LessonKey, "*", "lesson", lesson, "seq", "2", "message",
                          R"({"type":"change","data":{"items":[{"question":"OLD1","revision":1}]}})"}),
             QStringLiteral("id"));

    auto present = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), 1));
    QTRY_VERIFY_WITH_TIMEOUT(sawEarlierLesson(*present, 1), WaitMsecs);
    Peer teacher(networked(redis, QStringLiteral("teacher")));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    teacher.send(QStringLiteral("publish 2"));
    QTRY_COMPARE_WITH_TIMEOUT(present->items(1), itemsUpTo(2), WaitMsecs);
    QCOMPARE(present->lines(QStringLiteral("open ")), QStringList({QStringLiteral("OLD"), QStringLiteral("LESSON")}));

    Peer late(networked(redis, QStringLiteral("student"), 2));
    QTRY_COMPARE_WITH_TIMEOUT(late.items(2), itemsUpTo(2), WaitMsecs);
    present->kill();
    present = std::make_unique<Peer>(networked(redis, QStringLiteral("student"), 1));
    QTRY_COMPARE_WITH_TIMEOUT(present->items(1), itemsUpTo(2), WaitMsecs);
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(late.items(2), itemsUpTo(3), WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(present->items(1), itemsUpTo(3), WaitMsecs);
    // The earlier add copied in again goes back in the lesson: no page opens it.
    QCOMPARE(earlier.run({"XADD", LessonKey, "*", "lesson", lesson, "seq", "1", "message", earlierAdd}),
             QStringLiteral("id"));
    QVERIFY(late.waitForError(QStringLiteral("goes back in the lesson: 1 after 6")));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(late.items(2), itemsUpTo(4), WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(present->items(1), itemsUpTo(4), WaitMsecs);
    for (const auto &[peer, seat] : {std::pair<Peer *, int>{&late, 2}, {present.get(), 1}}) {
        QVERIFY(!sawEarlierLesson(*peer, seat));
        QCOMPARE(peer->lines(QStringLiteral("open ")), QStringList{QStringLiteral("LESSON")});
        QCOMPARE(peer->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
    }
}

void tst_BrokerStreams::resentAnswerReachesTheTeacherOnce()
{
    OpenLesson lesson;
    QVERIFY(lesson.open());
    Peer &teacher = *lesson.teacher;
    // Once this answer is in, the teacher reads the seats' streams.
    lesson.student->send(QStringLiteral("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 1, WaitMsecs);

    BrokerClient client;
    QVERIFY(client.open(lesson.redis.port()));
    const QByteArray change = R"({"type":"change","data":{"items":[{"answer":"twice"}]}})";
    for (int sent = 0; sent < 2; ++sent)
        QCOMPARE(client.run({"XADD", answersOf(1), "*", "answer", "resent", "message", change}), QStringLiteral("id"));
    // The same name on another seat's stream is another answer.
    QCOMPARE(client.run({"XADD", answersOf(2), "*", "answer", "resent", "message",
                         R"({"type":"change","data":{"items":[{"answer":"seat 2"}]}})"}),
             QStringLiteral("id"));
    QCOMPARE(client.run({"XADD", answersOf(1), "*", "answer", "last", "message",
                         R"({"type":"change","data":{"items":[{"answer":"last"}]}})"}),
             QStringLiteral("id"));
    // Each seat's stream is read in its own order, not in the order of the other's: the
    // last of both seats.
    QTRY_VERIFY_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).contains(QLatin1String(R"({"items":[{"answer":"last"}]})"))
                                 && teacher.lines(QStringLiteral("answer ")).contains(QLatin1String(R"({"items":[{"answer":"seat 2"}]})")),
                             WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    QCOMPARE(answers, QStringList({
                          QStringLiteral(R"({"items":[{"answer":"last"}]})"),
                          QStringLiteral(R"({"items":[{"answer":"seat 2"}]})"),
                          QStringLiteral(R"({"items":[{"answer":"twice"}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":1}}]})"),
                      }));
}

// The seats' streams still hold answers of an earlier lesson when a restarted teacher
// comes back and opens its lesson at once: it hears the answers given from then on,
// none from before.
void tst_BrokerStreams::teacherHearsAnswersFromNowOn()
{
    RedisServer redis;
    QVERIFY(redis.start());
    {
        BrokerClient earlier;
        QVERIFY(earlier.open(redis.port()));
        for (int seat = 1; seat <= 2; ++seat) {
            const QByteArray change = R"({"type":"change","data":{"items":[{"answer":"earlier"}]}})";
            QCOMPARE(earlier.run({"XADD", answersOf(seat), "*", "answer", "earlier", "message", change}),
                     QStringLiteral("id"));
        }
    }
    // Told to start before it has read anything: its lesson is open by the time the
    // seats' streams are read, as the dev host's --start has it.
    Peer teacher(networked(redis, QStringLiteral("teacher")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    QVERIFY(teacher.waitFor(QStringLiteral("broker connected")));

    Peer student(networked(redis, QStringLiteral("student"), 1));
    QVERIFY(student.waitFor(QStringLiteral("open LESSON")));
    student.send(QStringLiteral("answer"));
    QTRY_VERIFY_WITH_TIMEOUT(!teacher.lines(QStringLiteral("answer ")).isEmpty(), WaitMsecs);
    // One more on the other seat, after the student's: once it is in, all before it are.
    BrokerClient client;
    QVERIFY(client.open(redis.port()));
    QCOMPARE(client.run({"XADD", answersOf(2), "*", "answer", "now", "message",
                         R"({"type":"change","data":{"items":[{"answer":"now"}]}})"}),
             QStringLiteral("id"));
    QTRY_VERIFY_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).contains(QLatin1String(R"({"items":[{"answer":"now"}]})")),
                             WaitMsecs);
    QCOMPARE(teacher.lines(QStringLiteral("answer ")),
             QStringList({QStringLiteral(R"({"items":[{"answer":{"seat":1}}]})"), QStringLiteral(R"({"items":[{"answer":"now"}]})")}));
}

// The teacher's change reaches the broker and the connection goes before its reply: the
// teacher finds the change in the stream, its own, and writes it no second time.
void tst_BrokerStreams::lostReplyOfTheTeachersWrite()
{
    RedisServer redis;
    QVERIFY(redis.start());
    CuttingProxy proxy(redis.port(), LessonKeys::lesson(Lesson));
    QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
    Peer teacher({QStringLiteral("--broker"), QStringLiteral("redis://127.0.0.1:%1").arg(proxy.serverPort()),
                  QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"), QStringLiteral("teacher")});
    Peer student(networked(redis, QStringLiteral("student"), 1));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(1), WaitMsecs);

    proxy.arm();
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(proxy.cuts(), 1, WaitMsecs);
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(3), WaitMsecs);
    teacher.send(QStringLiteral("end"));
    QVERIFY(student.waitFor(QStringLiteral("closed")));
    QCOMPARE(student.items(1), itemsUpTo(3));
    QVERIFY2(!student.errorText().contains(QLatin1String("goes back in the lesson")), qPrintable(student.errorText()));
    QVERIFY2(!teacher.errorText().contains(QLatin1String("did not write")), qPrintable(teacher.errorText()));
}

// With one user for every role, someone with the teacher's rights writes an entry far in
// the future: the teacher's next write is refused, and it writes again above it.
void tst_BrokerStreams::farFutureIdAboveTheTeacher()
{
    OpenLesson lesson;
    QVERIFY(lesson.open());
    Peer &teacher = *lesson.teacher;
    Peer &student = *lesson.student;
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(1), WaitMsecs);

    BrokerClient intruder;
    QVERIFY(intruder.open(lesson.redis.port()));
    QCOMPARE(intruder.run({"XADD", LessonKey, "9999999999999-0", "message", R"({"type":"onSomethingRemoved"})"}),
             QStringLiteral("id"));
    QVERIFY(student.waitForError(QStringLiteral("an entry dropped: entry 9999999999999-0 is for the lesson \"\", not this one")));
    teacher.send(QStringLiteral("publish 2"));
    QVERIFY(teacher.waitForError(QStringLiteral("the lesson's stream holds an entry this process did not write, above its entry ")));
    QVERIFY(teacher.errorText().contains(QLatin1String(": writing it again above the stream's newest")));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(3), WaitMsecs);
    teacher.send(QStringLiteral("end"));
    QVERIFY(student.waitFor(QStringLiteral("closed")));
    QCOMPARE(student.items(1), itemsUpTo(3));
}

// Nothing can be written above the largest id: the teacher says what the broker said, and
// writes again once the stream is deleted.
void tst_BrokerStreams::largestIdAboveTheTeacher()
{
    OpenLesson lesson;
    QVERIFY(lesson.open());
    BrokerClient intruder;
    QVERIFY(intruder.open(lesson.redis.port()));
    QCOMPARE(intruder.run({"XADD", LessonKey, "18446744073709551615-18446744073709551615", "message", "{}"}),
             QStringLiteral("id"));
    lesson.teacher->send(QStringLiteral("publish 1"));
    QVERIFY(lesson.teacher->waitForError(QStringLiteral(
        "the broker refused a write: ERR The stream has exhausted the last possible ID, unable to add more items")));
    QCOMPARE(intruder.run({"DEL", LessonKey}), QStringLiteral("1"));
    lesson.teacher->send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(intruder.run({"XLEN", LessonKey}), QStringLiteral("1"), WaitMsecs);

    // A teacher that comes to such a stream finds no id above it to write at.
    QCOMPARE(intruder.run({"XADD", LessonKey, "18446744073709551615-18446744073709551615", "message", "{}"}),
             QStringLiteral("id"));
    Peer next(networked(lesson.redis, QStringLiteral("teacher")));
    QVERIFY(next.waitFor(QStringLiteral("ready")));
    next.send(QStringLiteral("start"));
    QVERIFY(next.waitForError(QStringLiteral(
        "the lesson's stream holds the largest id there is: nothing more can be written to it; delete the stream or "
        "give the lesson another name")));
}

void tst_BrokerStreams::unreadableReplies_data()
{
    QTest::addColumn<QByteArray>("revrange");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("line");

    const QByteArray stream = "*1\r\n*2\r\n" + bulk(LessonKey);
    QTest::newRow("XREVRANGE: an empty entry array")
        << QByteArray("*1\r\n*0\r\n") << QByteArray() << "an entry is an array of 0, not an id and its fields";
    QTest::newRow("XREVRANGE: an integer") << QByteArray(":5\r\n") << QByteArray()
                                           << "a range of entries came as an integer";
    QTest::newRow("XREVRANGE: an entry without fields")
        << QByteArray("*1\r\n*1\r\n$3\r\n1-0\r\n") << QByteArray() << "an entry is an array of 1, not an id and its fields";
    QTest::newRow("XREAD: an empty entry array")
        << QByteArray("*0\r\n") << QByteArray(stream + "*1\r\n*0\r\n")
        << "an entry is an array of 0, not an id and its fields";
    QTest::newRow("XREAD: a stream that is a string")
        << QByteArray("*0\r\n") << QByteArray("*1\r\n$3\r\nabc\r\n")
        << "a stream in a read came as a string, not its key and entries";
    QTest::newRow("XREAD: an id that is an integer")
        << QByteArray("*0\r\n") << QByteArray(stream + "*1\r\n*2\r\n:7\r\n*0\r\n")
        << "an entry's id is an integer, not MS-SEQ";
}

// A student's process says what was wrong with the reply and goes on trying, alive.
void tst_BrokerStreams::unreadableReplies()
{
    QFETCH(QByteArray, revrange);
    QFETCH(QByteArray, read);
    QFETCH(QString, line);

    FakeBroker broker;
    broker.reply("PING", "+PONG\r\n");
    broker.reply("AUTH", "+OK\r\n");
    broker.reply("XLEN", ":0\r\n");
    broker.reply("XADD", "-NOPERM no\r\n");
    broker.reply("XREVRANGE", revrange);
    if (!read.isEmpty())
        broker.reply("XREAD", read);
    // Anything else waits, as a blocked read.
    broker.unscripted(QByteArray());
    QVERIFY(broker.listen());
    Peer student({QStringLiteral("--broker"), broker.address(),
                  QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"), QStringLiteral("student")});
    QVERIFY2(student.waitForError(QStringLiteral("the broker's reply could not be read: ") + line),
             qPrintable(student.errorText()));
    QTest::qWait(300);
    QVERIFY2(student.isRunning(), qPrintable(student.errorText()));
}

QTEST_MAIN(tst_BrokerStreams)
#include "tst_brokerstreams.moc"
