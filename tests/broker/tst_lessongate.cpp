// What each side lets through of the lesson's streams: a student's process the teacher's
// entries of its lesson, each further on than the last; the teacher's process each answer
// once; and of an answer only a change rebuilt from its items.
#include "relay/answerrule.h"
#include "relay/lessongate.h"

#include <QJsonDocument>
#include <QtTest>

// Lets a StreamEntry be a column of test data. The macro has to stand outside any namespace and
// before the first addColumn of the type.
Q_DECLARE_METATYPE(StreamEntry)

namespace {

// Fields are given as a list of pairs, so a row can leave one out. The problem member keeps its
// default, which stands for an entry that was read without trouble.
StreamEntry entry(const QByteArray &id, QVector<QPair<QByteArray, QByteArray>> fields)
{
    StreamEntry made;
    made.id = id;
    made.fields = std::move(fields);
    return made;
}

// The sequence is passed as text, as it stands in a stream, so that rows can also hold "0" or
// "-4".
StreamEntry lessonEntry(const QByteArray &id, const QByteArray &lesson, const QByteArray &sequence,
                        const QByteArray &message)
{
    return entry(id, {{StreamField::Lesson, lesson}, {StreamField::Sequence, sequence}, {StreamField::Message, message}});
}

const QByteArray Add = R"({"type":"add","data":{"data":{"lessonCode":"L1"}}})";
// As compact JSON writes it, keys in order.
const QByteArray Change = R"({"data":{"items":[1]},"type":"change"})";
const QByteArray End = R"({"type":"onSomethingRemoved"})";

// QJsonObject keeps its keys sorted, so two objects with the same content give the same text
// whatever order they were written in.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// Each test function, and each row of student(), builds its own gate, so no remembered sequence or
// answer name carries over.
class tst_LessonGate : public QObject
{
    Q_OBJECT

private slots:
    void student_data();
    void student();
    void studentAfterAnEntry();
    void teacherOncePerAnswer();
    void teacherWithoutName();
    void answerRule_data();
    void answerRule();
};

// The expected column holds the kind of an admitted entry or the reason for a refused one. Each
// refused row breaks one rule only, so its reason cannot come from another.
void tst_LessonGate::student_data()
{
    QTest::addColumn<StreamEntry>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("an add") << lessonEntry("5-0", "maths", "1", Add) << "add";
    QTest::newRow("a change") << lessonEntry("5-0", "maths", "2", Change) << "change";
    QTest::newRow("the end") << lessonEntry("5-0", "maths", "3", End) << "end";
    QTest::newRow("another lesson's add")
        << lessonEntry("5-0", "history", "9", Add) << "entry 5-0 is for the lesson \"history\", not this one";
    QTest::newRow("no lesson") << entry("5-0", {{StreamField::Sequence, "1"}, {StreamField::Message, Add}})
                               << "entry 5-0 is for the lesson \"\", not this one";
    QTest::newRow("no sequence") << entry("5-0", {{StreamField::Lesson, "maths"}, {StreamField::Message, Add}})
                                 << "entry 5-0 has no place in the lesson's sequence";
    // Places in the lesson count from 1, so 0 is refused with the same words as a missing field.
    QTest::newRow("sequence 0") << lessonEntry("5-0", "maths", "0", Add) << "entry 5-0 has no place in the lesson's sequence";
    QTest::newRow("a negative sequence")
        << lessonEntry("5-0", "maths", "-4", Add) << "entry 5-0 has no place in the lesson's sequence";
    QTest::newRow("no message") << entry("5-0", {{StreamField::Lesson, "maths"}, {StreamField::Sequence, "1"}})
                                << "entry 5-0 is no add, change or end";
    QTest::newRow("a message that is no JSON")
        << lessonEntry("5-0", "maths", "1", "{") << "entry 5-0 is no add, change or end";
    QTest::newRow("a message of another type")
        << lessonEntry("5-0", "maths", "1", R"({"type":"vote"})") << "entry 5-0 is no add, change or end";
    // The fields are those of the first row, which is admitted. The problem alone gets this entry
    // refused, and its text comes back unchanged as the reason.
    StreamEntry broken = lessonEntry("5-0", "maths", "1", Add);
    broken.problem = QStringLiteral("entry 5-0 names the field \"a\" twice");
    QTest::newRow("an entry that could not be read") << broken << "entry 5-0 names the field \"a\" twice";
}

void tst_LessonGate::student()
{
    QFETCH(StreamEntry, given);
    QFETCH(QString, expected);

    // A new gate takes any positive number first: the rows with a change at 2 and an end at 3 pass
    // without an add before them.
    StudentGate gate(QStringLiteral("maths"));
    LessonEntry taken;
    QString why;
    const bool admitted = gate.admit(given, &taken, &why);
    // Indexed by the value of the entry's kind, so the order must follow that enum: 0 is add, 1
    // change, 2 end. A new kind needs its name here, or the index runs past the array.
    const char *kinds[] = {"add", "change", "end"};
    QCOMPARE(admitted ? QString::fromLatin1(kinds[int(taken.kind)]) : why, expected);
    if (admitted)
        QCOMPARE(taken.brokerId, QStringLiteral("5-0"));
}

void tst_LessonGate::studentAfterAnEntry()
{
    StudentGate gate(QStringLiteral("maths"));
    LessonEntry taken;
    QString why;
    QVERIFY(gate.admit(lessonEntry("5-0", "maths", "7", Add), &taken, &why));
    // The broker's id has moved on from 5-0 to 6-0, but the lesson's own number decides, and it
    // must grow: 7 after 7 is refused. The reason names the offered number first, then the last
    // one admitted.
    QVERIFY(!gate.admit(lessonEntry("6-0", "maths", "7", Change), &taken, &why));
    QCOMPARE(why, QStringLiteral("entry 6-0 goes back in the lesson: 7 after 7"));
    // An add gets no exception: it cannot start the lesson over at a lower number.
    QVERIFY(!gate.admit(lessonEntry("7-0", "maths", "3", Add), &taken, &why));
    QCOMPARE(why, QStringLiteral("entry 7-0 goes back in the lesson: 3 after 7"));
    // A refused entry leaves the sequence where it was.
    QVERIFY(gate.admit(lessonEntry("8-0", "maths", "8", Change), &taken, &why));
    QCOMPARE(compact(taken.message), QString::fromUtf8(Change));
}

void tst_LessonGate::teacherOncePerAnswer()
{
    TeacherGate gate;
    QJsonObject message;
    QString why;
    // The message is the same in all of these answers, so only seat, id and name can make a
    // difference.
    const auto answer = [](const QByteArray &id, const QByteArray &name) {
        return entry(id, {{StreamField::Answer, name}, {StreamField::Message, Change}});
    };
    QVERIFY(gate.admit(3, answer("1-0", "a1"), &message, &why));
    QCOMPARE(compact(message), QString::fromUtf8(Change));
    // The id is new and only the name repeats: an answer is known by its seat and name, so one
    // sent twice is caught although the broker gave it a second id.
    QVERIFY(!gate.admit(3, answer("2-0", "a1"), &message, &why));
    QCOMPARE(why, QStringLiteral("answer 2-0 came before"));
    // Another seat's answer of the same name is its own.
    QVERIFY(gate.admit(4, answer("3-0", "a1"), &message, &why));
    // Only the newest names are remembered.
    for (int i = 0; i < TeacherGate::RememberedAnswers; ++i)
        QVERIFY(gate.admit(3, answer("4-0", "n" + QByteArray::number(i)), &message, &why));
    // a1 and the RememberedAnswers names after it are one more than the gate keeps, so a1, the
    // oldest, has been forgotten and passes as new. A resend is recognised only within that span.
    QVERIFY(gate.admit(3, answer("5-0", "a1"), &message, &why));
}

void tst_LessonGate::teacherWithoutName()
{
    TeacherGate gate;
    QJsonObject message;
    QString why;
    QVERIFY(!gate.admit(2, entry("1-0", {{StreamField::Message, Change}}), &message, &why));
    QCOMPARE(why, QStringLiteral("answer 1-0 has no name or no message"));
    // "[1]" is valid JSON but no object, and counts as no message at all.
    QVERIFY(!gate.admit(2, entry("1-1", {{StreamField::Answer, "x"}, {StreamField::Message, "[1]"}}), &message, &why));
    QCOMPARE(why, QStringLiteral("answer 1-1 has no name or no message"));
}

// The expected column holds the rebuilt change as compact JSON, or the reason when the message is
// refused.
void tst_LessonGate::answerRule_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("expected");
    // The key set to the sending seat, 4 here; empty: none.
    QTest::addColumn<QString>("seatKey");

    // Only the type and the items survive: the title and the lessonCode that the client sent along
    // are gone from the result.
    QTest::newRow("a change as the client sends it")
        << QByteArray(R"({"type":"change","data":{"data":{"lessonCode":"L1"},"title":"Quiz","items":[{"answer":{"option":"yes"}}]}})")
        << R"({"data":{"items":[{"answer":{"option":"yes"}}]},"type":"change"})" << QString();
    // An empty list is still a list of items, so the change is accepted.
    QTest::newRow("a change with more beside its items")
        << QByteArray(R"({"type":"change","layout":{"width":1},"data":{"items":[],"lessonCode":"X"}})")
        << R"({"data":{"items":[]},"type":"change"})" << QString();
    QTest::newRow("an add") << QByteArray(R"({"type":"add","data":{"data":{"lessonCode":"X"}}})")
                            << "a message of type \"add\", which only the teacher sends" << QString();
    QTest::newRow("a close") << QByteArray(R"({"type":"onSomethingRemoved"})")
                             << "a message of type \"onSomethingRemoved\", which only the teacher sends" << QString();
    QTest::newRow("no type, as an add would be read") << QByteArray(R"({"data":{"items":[]}})")
                                                      << "a message without a type" << QString();
    QTest::newRow("a type that is no string") << QByteArray(R"({"type":1,"data":{"items":[]}})")
                                              << "a message without a type" << QString();
    QTest::newRow("a change without items") << QByteArray(R"({"type":"change","data":{}})")
                                            << "a change without a list of items" << QString();
    QTest::newRow("items that are no list") << QByteArray(R"({"type":"change","data":{"items":{"a":1}}})")
                                            << "a change without a list of items" << QString();
    // The seat wins over what was sent: "Student 1" becomes the number 4, and the second item,
    // which had no voter, gets one too.
    QTest::newRow("the seat's key set over a name the student wrote")
        << QByteArray(R"({"type":"change","data":{"items":[{"voter":"Student 1","answer":9},{"answer":2}]}})")
        << R"({"data":{"items":[{"answer":9,"voter":4},{"answer":2,"voter":4}]},"type":"change"})" << "voter";
    // A string or number has no place for a key and passes unchanged; only the object gains
    // "seat":4.
    QTest::newRow("the seat's key in object items only")
        << QByteArray(R"({"type":"change","data":{"items":["Student 1",7,{"answer":1}]}})")
        << R"({"data":{"items":["Student 1",7,{"answer":1,"seat":4}]},"type":"change"})" << "seat";
    QTest::newRow("a name inside an item, no key set: passed as written")
        << QByteArray(R"({"type":"change","data":{"items":[{"voter":"Student 1"}]}})")
        << R"({"data":{"items":[{"voter":"Student 1"}]},"type":"change"})" << QString();
}

void tst_LessonGate::answerRule()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, expected);
    QFETCH(QString, seatKey);

    QJsonObject change;
    QString why;
    // The 4 is the seat that the expected texts contain, so both must change together. Text that
    // is no JSON object would arrive here as an empty object.
    const bool ok = AnswerRule::rebuild(QJsonDocument::fromJson(sent).object(), &change, &why, seatKey, 4);
    QCOMPARE(ok ? compact(change) : why, expected);
}

// Starts no application object: the gates and the rule are called directly and need no event loop.
// A test added here that uses timers, sockets or processes would need another main macro.
QTEST_APPLESS_MAIN(tst_LessonGate)
#include "tst_lessongate.moc"
