// The broker's own access rules keep each role to its part, with the users
// scripts/run-broker.sh makes: a hostile student, holding its own seat's credentials,
// tries what it can; the broker refuses what is not its own, the teacher drops what a
// student may not say, and the honest pages end as they would have.
#include "brokerclient.h"
#include "honestclass.h"
#include "lessonfixture.h"
#include "relay/lessonkeys.h"
#include "rolebroker.h"

#include <QFileInfo>
#include <QtTest>

#include <memory>

namespace {

const QByteArray LessonKey = LessonKeys::lesson(Lesson);
const QByteArray Change = R"({"type":"change","data":{"items":[{"answer":{"seat":"hostile"}}]}})";

QByteArray answersOf(int seat)
{
    return LessonKeys::answers(Lesson, seat);
}

// A reply bound of 192 Ki characters: 832 KiB, and entries of 300 KiB to go past it.
constexpr int SmallReplyChars = 192 * 1024;
const QString SmallReplyBound = QString::number(4 * SmallReplyChars + 64 * 1024);
const QByteArray Pad(300 * 1024, 'x');

// A role's settings file with a small reply bound beside its credentials.
QString withSmallBound(const QString &settings, const QTemporaryDir &dir)
{
    return settingsWith(settings, {{QStringLiteral("brokerReplyLimit"), SmallReplyChars}}, dir.path());
}

// The teacher of a room of 3 and honest students in seats 1 and 2; seat 3 is the test's.
bool openClass(HonestClass &lesson, const RoleBroker &broker, const QStringList &teacherArguments, int items)
{
    return lesson.open(
        teacherArguments, [&](int seat) { return withRole(broker, QStringLiteral("student"), seat); }, 3, {1, 2},
        items);
}

// Entries that only fit the bound one at a time, and one too long even alone.
void writeHugeEntries(BrokerClient &client, const QByteArray &key)
{
    client.run({"XADD", key, "*", "answer", "huge", "a", Pad, "b", Pad, "c", Pad});
    for (int i = 0; i < 3; ++i)
        client.run({"XADD", key, "*", "answer", "large", "pad", Pad});
}

} // namespace

class tst_BrokerRoles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedByTheBroker_data();
    void refusedByTheBroker();
    void refusesAnEntryPastTheBound();
    void hostileSeat();
    void hostileSeatPastTheReplyBound();
    void lessonEntriesPastTheReplyBound();
    void hostileSeatPastTheElementBound();
    void sharedUserIsWarned();

private:
    std::unique_ptr<RoleBroker> m_broker;
};

void tst_BrokerRoles::initTestCase()
{
    m_broker = std::make_unique<RoleBroker>(QStringLiteral("1,2,3"));
    QString why;
    QVERIFY2(m_broker->start(&why), qPrintable(why));
}

void tst_BrokerRoles::refusedByTheBroker_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArrayList>("command");
    QTest::addColumn<QString>("reply");

    const QByteArray add = R"({"type":"add","data":{"data":{"lessonCode":"EVIL"}}})";
    const QString student = QStringLiteral("seat-3");
    const QString teacher = QStringLiteral("teacher");
    QTest::newRow("a student's entry on the lesson's stream")
        << student << QByteArrayList{"XADD", LessonKey, "*", "lesson", Lesson.toUtf8(), "seq", "99", "message", add}
        << "NOPERM";
    QTest::newRow("a student's far-future id on the lesson's stream")
        << student << QByteArrayList{"XADD", LessonKey, "9999999999999-0", "message", add} << "NOPERM";
    QTest::newRow("a student's answer for another seat")
        << student << QByteArrayList{"XADD", answersOf(1), "*", "answer", "a", "message", Change} << "NOPERM";
    QTest::newRow("a student reading another seat's answers")
        << student << QByteArrayList{"XREAD", "STREAMS", answersOf(1), "0-0"} << "NOPERM";
    QTest::newRow("a student reading its own answers back")
        << student << QByteArrayList{"XREVRANGE", answersOf(3), "+", "-"} << "NOPERM";
    QTest::newRow("a student deleting the lesson") << student << QByteArrayList{"DEL", LessonKey} << "NOPERM";
    QTest::newRow("a student trimming the lesson")
        << student << QByteArrayList{"XTRIM", LessonKey, "MAXLEN", "0"} << "NOPERM";
    QTest::newRow("a student emptying the broker") << student << QByteArrayList{"FLUSHALL"} << "NOPERM";
    QTest::newRow("a student reading the users") << student << QByteArrayList{"ACL", "LIST"} << "NOPERM";
    QTest::newRow("a student changing the broker's settings")
        << student << QByteArrayList{"CONFIG", "SET", "maxmemory", "1"} << "NOPERM";
    QTest::newRow("a student on a channel") << student << QByteArrayList{"PUBLISH", "tamsel", "x"} << "NOPERM";
    QTest::newRow("a student shortening the lesson's life")
        << student << QByteArrayList{"PEXPIRE", LessonKey, "1"} << "NOPERM";
    QTest::newRow("a student shortening another seat's answers' life")
        << student << QByteArrayList{"PEXPIRE", answersOf(1), "1"} << "NOPERM";
    QTest::newRow("the teacher writing a seat's answers")
        << teacher << QByteArrayList{"XADD", answersOf(1), "*", "answer", "a", "message", Change} << "NOPERM";
    // What each role needs goes through.
    QTest::newRow("a student's answer on its own seat")
        << student << QByteArrayList{"XADD", answersOf(3), "*", "answer", "ok", "message", Change} << "id";
    QTest::newRow("a student reading the lesson")
        << student << QByteArrayList{"XREVRANGE", LessonKey, "+", "-", "COUNT", "1"} << "array";
    QTest::newRow("a student giving its own answers their time")
        << student << QByteArrayList{"PEXPIRE", answersOf(3), "60000"} << "1";
    QTest::newRow("a student deleting its own answers") << student << QByteArrayList{"DEL", answersOf(3)} << "1";
    QTest::newRow("the teacher reading every seat's answers")
        << teacher << QByteArrayList{"XREAD", "STREAMS", answersOf(1), answersOf(2), "0-0", "0-0"} << "nil";
    QTest::newRow("the teacher's entry on the lesson's stream")
        << teacher << QByteArrayList{"XADD", LessonKey, "*", "message", "{}"} << "id";
    QTest::newRow("the teacher giving the lesson its time")
        << teacher << QByteArrayList{"PEXPIRE", LessonKey, "60000"} << "1";
    QTest::newRow("the teacher letting a seat's answers linger")
        << teacher << QByteArrayList{"PEXPIRE", answersOf(1), "60000"} << "0";
    QTest::newRow("the teacher trimming the lesson")
        << teacher << QByteArrayList{"XTRIM", LessonKey, "MAXLEN", "0"} << "1";
    QTest::newRow("the teacher deleting a seat's answers at the end") << teacher << QByteArrayList{"DEL", answersOf(1)} << "0";
}

void tst_BrokerRoles::refusedByTheBroker()
{
    QFETCH(QString, user);
    QFETCH(QByteArrayList, command);
    QFETCH(QString, reply);

    BrokerClient client;
    QVERIFY(client.open(m_broker->redis().port(), m_broker->user(user), m_broker->password(user)));
    QCOMPARE(client.run(command), reply);
}

// An entry larger than a page call carries does not reach the stream at all.
void tst_BrokerRoles::refusesAnEntryPastTheBound()
{
    BrokerClient student;
    QVERIFY(student.open(m_broker->redis().port(), m_broker->user(QStringLiteral("seat-3")),
                         m_broker->password(QStringLiteral("seat-3"))));
    const QByteArray huge(100 * 1024 * 1024, 'x');
    QVERIFY(student.run({"XADD", answersOf(3), "*", "answer", "huge", "message", huge}) != QLatin1String("id"));
    BrokerClient teacher;
    QVERIFY(teacher.open(m_broker->redis().port(), m_broker->user(QStringLiteral("teacher")),
                         m_broker->password(QStringLiteral("teacher"))));
    QCOMPARE(teacher.run({"XLEN", answersOf(3)}), QStringLiteral("0"));
}

void tst_BrokerRoles::hostileSeat()
{
    RedisServer &redis = m_broker->redis();
    HonestClass lesson;
    QVERIFY(openClass(lesson, *m_broker, withRole(*m_broker, QStringLiteral("teacher")), 2));
    Peer &teacher = *lesson.teacher;
    std::unique_ptr<Peer> *students = lesson.students;

    // Seat 3's machine is hostile: it writes on its own stream what a student may not say.
    BrokerClient hostile;
    QVERIFY(hostile.open(redis.port(), m_broker->user(QStringLiteral("seat-3")), m_broker->password(QStringLiteral("seat-3"))));
    const QByteArray seat3 = answersOf(3);
    // It names seat 1 as its own; the teacher takes the seat from the stream, and says 3.
    QCOMPARE(hostile.run({"XADD", seat3, "*", "seat", "1", "answer", "h1", "message",
                          R"({"type":"add","data":{"data":{"lessonCode":"EVIL"}}})"}),
             QStringLiteral("id"));
    QCOMPARE(hostile.run({"XADD", seat3, "*", "answer", "h2", "message", R"({"type":"onSomethingRemoved"})"}),
             QStringLiteral("id"));
    QCOMPARE(hostile.run({"XADD", seat3, "*", "answer", "h3", "message", "not json"}), QStringLiteral("id"));
    // A seat it names is no seat: the stream's is.
    QCOMPARE(hostile.run({"XADD", seat3, "*", "seat", "1", "answer", "h4", "message",
                          R"({"type":"change","data":{"items":[{"answer":{"seat":"h4"}}]}})"}),
             QStringLiteral("id"));
    // An id far in the future, on the one stream it can write: the teacher reads on past it.
    QCOMPARE(hostile.run({"XADD", seat3, "99999999999999-0", "answer", "h5", "message",
                          R"({"type":"change","data":{"items":[{"answer":{"seat":"h5"}}]}})"}),
             QStringLiteral("id"));
    QVERIFY(teacher.waitForError(QStringLiteral("seat 3: an answer dropped: a message of type \"add\", which only the teacher sends")));
    QVERIFY(teacher.waitForError(
        QStringLiteral("seat 3: an answer dropped: a message of type \"onSomethingRemoved\", which only the teacher sends")));
    QVERIFY(teacher.waitForError(QStringLiteral("seat 3: an answer dropped: answer ")));
    QVERIFY(!teacher.errorText().contains(QLatin1String("seat 1: an answer dropped")));

    teacher.send(QStringLiteral("publish 2"));
    for (int seat : {1, 2}) {
        QTRY_COMPARE_WITH_TIMEOUT(students[seat]->items(seat), itemsUpTo(4), WaitMsecs);
        students[seat]->send(QStringLiteral("answer"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 4, WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    // Each item carries the seat the teacher's relay read it from: seat 3's, whatever it wrote.
    QCOMPARE(answers, QStringList({
                          QStringLiteral(R"({"items":[{"answer":{"seat":"h4"},"seat":3}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":"h5"},"seat":3}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":1},"seat":1}]})"),
                          QStringLiteral(R"({"items":[{"answer":{"seat":2},"seat":2}]})"),
                      }));

    teacher.send(QStringLiteral("end"));
    for (int seat : {1, 2}) {
        QVERIFY(students[seat]->waitFor(QStringLiteral("closed")));
        QCOMPARE(students[seat]->items(seat), itemsUpTo(4));
        QCOMPARE(students[seat]->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
        QCOMPARE(students[seat]->lines(QStringLiteral("open ")).size(), 1);
        QVERIFY(!students[seat]->errorText().contains(QLatin1String("speak as the teacher")));
    }
    // The teacher's page opened once: no add from a student reopened it.
    QCOMPARE(teacher.lines(QStringLiteral("open ")).size(), 1);
    QCOMPARE(teacher.lines(QStringLiteral("answer ")).size(), 4);
    QVERIFY(!teacher.errorText().contains(QLatin1String("speak as the teacher")));
}

// A seat's entries that together, or alone, are longer than a reply may be: the teacher
// reads less at a time, passes the one too long even alone with a line, and every honest
// answer still comes, once, in order, without the teacher losing the broker again and again.
void tst_BrokerRoles::hostileSeatPastTheReplyBound()
{
    QTemporaryDir dir;
    const QString settings = withSmallBound(m_broker->settingsOf(QStringLiteral("teacher")), dir);
    QVERIFY(!settings.isEmpty());
    QStringList arguments = withRole(*m_broker, QStringLiteral("teacher"));
    arguments[1] = settings;
    BrokerClient hostile;
    QVERIFY(hostile.open(m_broker->redis().port(), m_broker->user(QStringLiteral("seat-3")),
                         m_broker->password(QStringLiteral("seat-3"))));
    // Before the teacher comes, too: where its answers start is found without reading it.
    QCOMPARE(hostile.run({"XADD", answersOf(3), "*", "answer", "early", "a", Pad, "b", Pad, "c", Pad}),
             QStringLiteral("id"));
    HonestClass lesson;
    QVERIFY(openClass(lesson, *m_broker, arguments, 1));
    Peer &teacher = *lesson.teacher;
    std::unique_ptr<Peer> *students = lesson.students;
    QVERIFY(teacher.waitForError(QStringLiteral("seat 3: an earlier answer skipped: entry ")));
    const QStringList tags{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3")};
    for (const QString &tag : tags) {
        for (int seat : {1, 2})
            students[seat]->send(QStringLiteral("answer ") + tag);
        writeHugeEntries(hostile, answersOf(3));
    }
    for (int seat : {1, 2}) {
        QStringList expected;
        for (const QString &tag : tags)
            expected.append(QStringLiteral(R"("tag":"%1"},"seat":%2}]})").arg(tag).arg(seat));
        const auto answered = [&] { return teacher.lines(QStringLiteral("answer {\"items\":[{\"answer\":{\"seat\":%1,").arg(seat)); };
        QTRY_COMPARE_WITH_TIMEOUT(answered().size(), 3, WaitMsecs);
        QCOMPARE(answered(), expected);
    }
    QVERIFY(teacher.waitForError(QStringLiteral("seat 3: an answer skipped: entry ")));
    QVERIFY(teacher.errorText().contains(
        QStringLiteral(", longer than the limit of %1 bytes a reply may take").arg(SmallReplyBound)));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.errorText().count(QLatin1String("seat 3: an answer skipped")), 3, WaitMsecs);
    // Each narrowing costs the connection once; the passed entries are not read again.
    const int lost = teacher.lines(QStringLiteral("broker lost ")).size();
    QVERIFY2(lost <= 3 * 4, qPrintable(QString::number(lost)));
    for (int seat : {1, 2})
        students[seat]->send(QStringLiteral("answer t4"));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 8, WaitMsecs);
    QCOMPARE(teacher.lines(QStringLiteral("broker lost ")).size(), lost);
}

// The lesson's entries, written by the teacher's user, that a student with a small bound
// can read only one at a time, and one it cannot read at all: passed with a line, and the
// student's page ends with every item once, in order.
void tst_BrokerRoles::lessonEntriesPastTheReplyBound()
{
    QTemporaryDir dir;
    QStringList teacherArguments = withRole(*m_broker, QStringLiteral("teacher"));
    teacherArguments[1] = withSmallBound(m_broker->settingsOf(QStringLiteral("teacher")), dir);
    QStringList arguments = withRole(*m_broker, QStringLiteral("student"), 1);
    arguments[1] = withSmallBound(m_broker->settingsOf(QStringLiteral("seat-1")), dir);
    QVERIFY(!teacherArguments[1].isEmpty() && !arguments[1].isEmpty());
    Peer teacher(teacherArguments + QStringList{QStringLiteral("--room"), QStringLiteral("1")});
    Peer student(arguments);
    QVERIFY(student.waitFor(QStringLiteral("ready")));
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(student.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(1), WaitMsecs);

    BrokerClient writer;
    QVERIFY(writer.open(m_broker->redis().port(), m_broker->user(QStringLiteral("teacher")),
                        m_broker->password(QStringLiteral("teacher"))));
    writeHugeEntries(writer, LessonKey);
    teacher.send(QStringLiteral("publish 1"));
    writeHugeEntries(writer, LessonKey);
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(3), WaitMsecs);
    QVERIFY(student.waitForError(
        QStringLiteral(" skipped: longer than the limit of %1 bytes a reply may take").arg(SmallReplyBound)));
    QCOMPARE(student.errorText().count(QRegularExpression(QStringLiteral("lesson entry \\d+-\\d+ skipped: longer"))), 2);
    const int lost = student.lines(QStringLiteral("broker lost ")).size();
    QVERIFY2(lost <= 2 * 4, qPrintable(QString::number(lost)));
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(4), WaitMsecs);
    QCOMPARE(student.lines(QStringLiteral("broker lost ")).size(), lost);

    // The broker starts again: the teacher, coming back, learns where to write from the
    // lesson's newest entries, which are too long together.
    m_broker->redis().stop();
    QVERIFY(m_broker->redis().start());
    teacher.send(QStringLiteral("publish 1"));
    QTRY_COMPARE_WITH_TIMEOUT(student.items(1), itemsUpTo(5), WaitMsecs);
    QVERIFY(teacher.errorText().contains(
        QLatin1String("the lesson's newest entries are longer together than a reply may be: reading one")));
}

// An entry of more fields than a reply may declare elements, though well within its bytes:
// passed with a line like one too long, and the honest answers come.
void tst_BrokerRoles::hostileSeatPastTheElementBound()
{
    HonestClass lesson;
    QVERIFY(openClass(lesson, *m_broker, withRole(*m_broker, QStringLiteral("teacher")), 1));
    BrokerClient hostile;
    QVERIFY(hostile.open(m_broker->redis().port(), m_broker->user(QStringLiteral("seat-3")),
                         m_broker->password(QStringLiteral("seat-3"))));
    QByteArrayList command{"XADD", answersOf(3), "*"};
    for (int field = 0; field < 600 * 1000; ++field)
        command << QByteArray::number(field) << "x";
    QCOMPARE(hostile.run(command), QStringLiteral("id"));
    for (int seat : {1, 2})
        lesson.students[seat]->send(QStringLiteral("answer after"));
    Peer &teacher = *lesson.teacher;
    QVERIFY(teacher.waitForError(QStringLiteral("seat 3: an answer skipped: entry ")));
    QTRY_COMPARE_WITH_TIMEOUT(teacher.lines(QStringLiteral("answer ")).size(), 2, WaitMsecs);
    QStringList answers = teacher.lines(QStringLiteral("answer "));
    answers.sort();
    QCOMPARE(answers, QStringList({QStringLiteral(R"({"items":[{"answer":{"seat":1,"tag":"after"},"seat":1}]})"),
                                   QStringLiteral(R"({"items":[{"answer":{"seat":2,"tag":"after"},"seat":2}]})")}));
}

// With one user for every role, each process says at its start that any student can then
// speak as the teacher.
void tst_BrokerRoles::sharedUserIsWarned()
{
    RedisServer redis;
    QVERIFY(redis.start());
    Peer teacher(networked(redis, QStringLiteral("teacher")));
    Peer student(networked(redis, QStringLiteral("student")));
    QVERIFY(teacher.waitForError(QStringLiteral(
        "the teacher's broker user can also write a seat's answers: if students share it, any of them can speak as the "
        "teacher; give each role a user of its own (scripts/run-broker.sh makes them)")));
    QVERIFY(student.waitForError(QStringLiteral(
        "this student's broker user can write the lesson's stream: any student holding it can speak as the teacher; "
        "give each role a user of its own (scripts/run-broker.sh makes them)")));
}

QTEST_MAIN(tst_BrokerRoles)
#include "tst_brokerroles.moc"
