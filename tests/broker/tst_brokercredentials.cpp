// Credentials that hold to their part, with the users scripts/run-broker.sh makes: each for
// the lessons it was made for (--lessons), the teacher's trimming the answers and no more,
// and a credentials file that others than its owner may read refused.
#include "boundedbroker.h"
#include "brokerclient.h"
#include "lessonfixture.h"
#include "relay/lessonkeys.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The lesson set against the fixture's Lesson. On the broker of Scope::One it is the foreign
// lesson, on that of Scope::Two the second one listed.
const QString Other = QStringLiteral("history-9a");

// The keys come from the relay's own LessonKeys, so the commands sent here name the keys that code
// builds, and a change of layout there needs no change in the rows.
QByteArray lessonKey(const QString &lesson)
{
    return LessonKeys::lesson(lesson);
}

QByteArray answersKey(const QString &lesson, int seat)
{
    return LessonKeys::answers(lesson, seat);
}

// The brokers the rows run on: what --lessons is given.
enum class Scope { Every, One, Two };

// Turns a scope into the script's options. Every adds nothing to the seats. One adds the fixture's
// lesson. Two adds both, joined by a comma without a space, as "maths-7b,history-9a".
QStringList scopeOptions(Scope scope)
{
    // A range and a single number in one list. The rows need seats 2, 3 and 4 to exist, and seat 4
    // comes from the part after the comma.
    const QStringList seats{QStringLiteral("--seats"), QStringLiteral("1-3,4")};
    if (scope == Scope::One)
        return seats + QStringList{QStringLiteral("--lessons"), Lesson};
    if (scope == Scope::Two)
        return seats + QStringList{QStringLiteral("--lessons"), Lesson + QLatin1Char(',') + Other};
    return seats;
}

// Turns a Unix mode into Qt's flags. The owner's digit goes in twice, since Qt has one set of bits
// for the owner and another for the current user. 0640 gives 0x6000 and 0x0600 for the owner's 6,
// 0x0040 for the group's 4 and nothing for others: 0x6640 in all.
QFileDevice::Permissions permissionsOf(int mode)
{
    // Qt's flags hold the owner's, group's and others' bits a hex digit each.
    return QFileDevice::Permissions(((mode >> 6) & 07) << 12 | ((mode >> 6) & 07) << 8 | ((mode >> 3) & 07) << 4
                                    | (mode & 07));
}

} // namespace

// Lets a Scope travel through addColumn and QFETCH. It has to stand outside the unnamed namespace,
// as the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Scope)

class tst_BrokerCredentials : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldToTheirLessons_data();
    // Qt Test runs the slots in the order declared here, and they share the brokers. This one must
    // stay before teacherTrimsAnswers, which leaves two entries in the lesson on the broker of
    // Scope::One, where a row here expects a length of 1.
    void heldToTheirLessons();
    void teacherTrimsAnswers_data();
    void teacherTrimsAnswers();
    void scriptRefusesLessons_data();
    void scriptRefusesLessons();
    void scriptFilesAreTheOwners();
    void credentialsFileMode_data();
    void credentialsFileMode();
    void passwordLeavesTheProcess();
    void answersCarryTheirSeat_data();
    void answersCarryTheirSeat();

private:
    // The scope's number is the index, so the enumerators must go on counting from 0 and the array
    // must have a place for each. The pointer is null until initTestCase has filled that place.
    BoundedBroker &broker(Scope scope) { return *m_brokers[int(scope)]; }

    // Started once in initTestCase and kept until the test object goes. What one row writes is
    // therefore still there for the rows and slots after it.
    std::unique_ptr<BoundedBroker> m_brokers[3];
};

// Each broker holds an entry in both lessons and in each lesson's answers of seat 4, so
// that a read refused is not a read of nothing.
void tst_BrokerCredentials::initTestCase()
{
    for (Scope scope : {Scope::Every, Scope::One, Scope::Two}) {
        // The place is filled before broker(scope) is called on the next lines, which would
        // otherwise follow a null pointer.
        m_brokers[int(scope)] = std::make_unique<BoundedBroker>(scopeOptions(scope));
        QString why;
        QVERIFY2(broker(scope).start(&why), qPrintable(why));
        AdminClient admin;
        QVERIFY(broker(scope).openAdmin(admin));
        for (const QString &lesson : {Lesson, Other}) {
            // Exactly one entry goes into each lesson: the row that reads its lesson's length
            // counts on it. The admin writes the second lesson on the broker of Scope::One too,
            // where the lesson's users may not.
            QVERIFY(!admin.run({"XADD", lessonKey(lesson), "*", "message", "{}"}).isEmpty());
            QVERIFY(!admin.run({"XADD", answersKey(lesson, 4), "*", "message", "{}"}).isEmpty());
        }
    }
}

void tst_BrokerCredentials::heldToTheirLessons_data()
{
    QTest::addColumn<Scope>("scope");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArrayList>("command");
    // What BrokerClient::run should give back: "NOPERM" for a command the access rules refuse,
    // "array" for entries read, "id" for an entry added, or the number itself where the reply is
    // one.
    QTest::addColumn<QString>("reply");

    const QString seat = QStringLiteral("seat-4");
    const QString teacher = QStringLiteral("teacher");
    const QByteArray answer = R"({"type":"change","data":{"items":[]}})";
    // Held to its lesson: nothing of another is read, nothing written there.
    QTest::newRow("seat 4 reading another lesson")
        << Scope::One << seat << QByteArrayList{"XREAD", "STREAMS", lessonKey(Other), "0-0"} << "NOPERM";
    QTest::newRow("seat 4 reading another lesson's newest entry")
        << Scope::One << seat << QByteArrayList{"XREVRANGE", lessonKey(Other), "+", "-", "COUNT", "1"} << "NOPERM";
    QTest::newRow("seat 4 reading another lesson's length")
        << Scope::One << seat << QByteArrayList{"XLEN", lessonKey(Other)} << "NOPERM";
    // Redis checks the keys of a command before it runs it, so one key out of bounds refuses the
    // whole read, the permitted lesson included. The two ids at the end belong to the two keys in
    // the same order.
    QTest::newRow("seat 4 reading its lesson and another at once")
        << Scope::One << seat << QByteArrayList{"XREAD", "STREAMS", lessonKey(Lesson), lessonKey(Other), "0-0", "0-0"}
        << "NOPERM";
    // The seat number is the user's own and the lesson alone is wrong, so the refusal can come
    // from nothing but the lesson. The last row turns this round: the lesson is allowed and the
    // seat is wrong.
    QTest::newRow("seat 4 answering in another lesson")
        << Scope::One << seat << QByteArrayList{"XADD", answersKey(Other, 4), "*", "message", answer} << "NOPERM";
    QTest::newRow("seat 4 deleting its answers in another lesson")
        << Scope::One << seat << QByteArrayList{"DEL", answersKey(Other, 4)} << "NOPERM";
    QTest::newRow("the teacher writing another lesson")
        << Scope::One << teacher << QByteArrayList{"XADD", lessonKey(Other), "*", "message", "{}"} << "NOPERM";
    QTest::newRow("the teacher reading another lesson's answers")
        << Scope::One << teacher << QByteArrayList{"XREAD", "STREAMS", answersKey(Other, 4), "0-0"} << "NOPERM";
    QTest::newRow("the teacher trimming another lesson's answers")
        << Scope::One << teacher << QByteArrayList{"XTRIM", answersKey(Other, 4), "MAXLEN", "0"} << "NOPERM";
    // And in its own lesson it works as before.
    QTest::newRow("seat 4 reading its lesson")
        << Scope::One << seat << QByteArrayList{"XREVRANGE", lessonKey(Lesson), "+", "-", "COUNT", "1"} << "array";
    QTest::newRow("seat 4 answering in its lesson")
        << Scope::One << seat << QByteArrayList{"XADD", answersKey(Lesson, 4), "*", "message", answer} << "id";
    // The 1 is the entry from initTestCase. The rows that try to write a lesson on this broker are
    // refused, so the count holds whatever their order.
    QTest::newRow("seat 4 reading its lesson's length")
        << Scope::One << seat << QByteArrayList{"XLEN", lessonKey(Lesson)} << "1";
    QTest::newRow("the teacher reading its lesson's answers")
        << Scope::One << teacher << QByteArrayList{"XREAD", "STREAMS", answersKey(Lesson, 4), "0-0"} << "array";
    // Two lessons listed: both, and no third.
    QTest::newRow("seat 4 answering in the second of its lessons")
        << Scope::Two << seat << QByteArrayList{"XADD", answersKey(Other, 4), "*", "message", answer} << "id";
    QTest::newRow("seat 4 reading the second of its lessons")
        << Scope::Two << seat << QByteArrayList{"XREAD", "STREAMS", lessonKey(Other), "0-0"} << "array";
    // Nothing is stored for this lesson on any of the brokers. The refusal still shows, because
    // permission is checked before the key is looked up.
    QTest::newRow("seat 4 reading a lesson not listed")
        << Scope::Two << seat << QByteArrayList{"XREAD", "STREAMS", lessonKey(QStringLiteral("art-1c")), "0-0"}
        << "NOPERM";
    // Without --lessons a user covers every lesson, as the README says.
    QTest::newRow("seat 4 reading any lesson without --lessons")
        << Scope::Every << seat << QByteArrayList{"XREAD", "STREAMS", lessonKey(Other), "0-0"} << "array";
    QTest::newRow("seat 4 answering in any lesson without --lessons")
        << Scope::Every << seat << QByteArrayList{"XADD", answersKey(Other, 4), "*", "message", answer} << "id";
    QTest::newRow("seat 4 answering for another seat without --lessons")
        << Scope::Every << seat << QByteArrayList{"XADD", answersKey(Other, 3), "*", "message", answer} << "NOPERM";
}

// Each row logs in on a connection of its own, so no user or state carries over from the row
// before. The short name, such as "seat-4", finds both the login and its password on the broker of
// that scope.
void tst_BrokerCredentials::heldToTheirLessons()
{
    QFETCH(Scope, scope);
    QFETCH(QString, user);
    QFETCH(QByteArrayList, command);
    QFETCH(QString, reply);

    BrokerClient client;
    QVERIFY(client.open(broker(scope).redis().port(), broker(scope).user(user), broker(scope).password(user)));
    QCOMPARE(client.run(command), reply);
}

void tst_BrokerCredentials::teacherTrimsAnswers_data()
{
    QTest::addColumn<QByteArrayList>("command");
    QTest::addColumn<QString>("reply");
    // The key whose length is then looked at, and the length it should have: two entries
    // are there before each row.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("length");

    // Seat 2 is used nowhere else in these tests, so emptying and refilling its answers disturbs
    // no other slot.
    const QByteArray answers = answersKey(Lesson, 2);
    const QByteArray lesson = lessonKey(Lesson);
    // Of two entries one is kept. XTRIM replies with the number removed, here 1, and 1 is left.
    QTest::newRow("trimming a seat's answers to the cap")
        << QByteArrayList{"XTRIM", answers, "MAXLEN", "1"} << "1" << answers << 1;
    // Ids begin with the time in milliseconds, and this bound lies far beyond the present, so both
    // entries are older and go: the reply is 2 and the length 0.
    QTest::newRow("trimming a seat's answers by id")
        << QByteArrayList{"XTRIM", answers, "MINID", "99999999999999"} << "2" << answers << 0;
    // DEL counts keys and not entries, so the reply is 1 although two entries went with the key.
    // XLEN of a key that is gone is 0.
    QTest::newRow("deleting a seat's answers at the end") << QByteArrayList{"DEL", answers} << "1" << answers << 0;
    QTest::newRow("still reading a seat's answers")
        << QByteArrayList{"XREVRANGE", answers, "+", "-"} << "array" << answers << 2;
    QTest::newRow("writing a seat's answer")
        << QByteArrayList{"XADD", answers, "*", "answer", "t", "message", "{}"} << "NOPERM" << answers << 2;
    // XADD can trim as it writes. Had it been let through, the length would no longer be 2.
    QTest::newRow("writing a seat's answer with a trim")
        << QByteArrayList{"XADD", answers, "MAXLEN", "0", "*", "message", "{}"} << "NOPERM" << answers << 2;
    // The entries get their ids from the clock, so 0-1 is neither of them. A permitted XDEL would
    // leave the length at 2 as well: in this row the reply is what tells.
    QTest::newRow("deleting one of a seat's answers")
        << QByteArrayList{"XDEL", answers, "0-1"} << "NOPERM" << answers << 2;
    // DEL is granted for the answers' keys, and this shows that the grant does not reach the
    // lesson's own stream.
    QTest::newRow("deleting the lesson") << QByteArrayList{"DEL", lesson} << "NOPERM" << lesson << 2;
    QTest::newRow("trimming a key of no lesson")
        << QByteArrayList{"XTRIM", "tamsel:other", "MAXLEN", "0"} << "NOPERM" << QByteArray("tamsel:other") << 2;
    QTest::newRow("deleting a key of no lesson")
        << QByteArrayList{"DEL", "tamsel:other"} << "NOPERM" << QByteArray("tamsel:other") << 2;
}

// The teacher's selector on every broker the script makes: XTRIM and DEL on the answers,
// nothing else there.
void tst_BrokerCredentials::teacherTrimsAnswers()
{
    QFETCH(QByteArrayList, command);
    QFETCH(QString, reply);
    QFETCH(QByteArray, key);
    QFETCH(int, length);

    for (Scope scope : {Scope::Every, Scope::One}) {
        AdminClient admin;
        QVERIFY(broker(scope).openAdmin(admin));
        // Clears what earlier rows or slots left, so that the two writes below make the length
        // exactly 2. The reply is not checked, since the key may not exist yet.
        admin.run({"DEL", key});
        QVERIFY(!admin.run({"XADD", key, "*", "message", "{}"}).isEmpty());
        QVERIFY(!admin.run({"XADD", key, "*", "message", "{}"}).isEmpty());
        BrokerClient teacher;
        const QString name = QStringLiteral("teacher");
        QVERIFY(teacher.open(broker(scope).redis().port(), broker(scope).user(name), broker(scope).password(name)));
        QCOMPARE(teacher.run(command), reply);
        // The admin does the counting, so the check does not rest on what the teacher may read.
        QCOMPARE(admin.run({"XLEN", key}).toInt(), length);
    }
}

void tst_BrokerCredentials::scriptRefusesLessons_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");

    const QString names = QStringLiteral(
        "--lessons takes lessons' names, comma-separated, each 1 to 64 letters, digits, '.', '_' or '-'");
    // In an access rule the star would match any ending, so one such name would open each lesson
    // that begins with "maths-".
    QTest::newRow("a pattern for a name") << QStringList{QStringLiteral("--lessons"), QStringLiteral("maths-*")} << names;
    QTest::newRow("an empty name") << QStringList{QStringLiteral("--lessons"), QStringLiteral("maths-7b,,art-1c")}
                                   << names;
    QTest::newRow("a trailing comma") << QStringList{QStringLiteral("--lessons"), QStringLiteral("maths-7b,")} << names;
    QTest::newRow("a separator in a name") << QStringList{QStringLiteral("--lessons"), QStringLiteral("maths:7b")}
                                           << names;
    // Both names are well formed here. What is refused is the pair, as the lesson given to
    // --lesson has to be in the list.
    QTest::newRow("the printed lesson not among them")
        << QStringList{QStringLiteral("--lessons"), Other, QStringLiteral("--lesson"), Lesson}
        << QStringLiteral("--lesson maths-7b is not one of --lessons history-9a");
}

// A name the key patterns would read as a pattern, or none, makes no users at all.
void tst_BrokerCredentials::scriptRefusesLessons()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever the script puts under the runtime folder lands in the temporary one, and not in
    // that of the user running the tests.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    script.setProcessEnvironment(environment);
    script.start(QStringLiteral("bash"), QStringList{QStringLiteral(TAMSEL_RUN_BROKER), QStringLiteral("--files-only")}
                                             + options + QStringList{dir.path()});
    // This is false as well when bash could not be started, so the exit code below is read only
    // from a script that ran to its end.
    QVERIFY(script.waitForFinished(WaitMsecs));
    QCOMPARE(script.exitCode(), 2);
    // The whole error output is compared, less the white space at its ends: one further warning
    // from the script fails the row.
    QCOMPARE(QString::fromUtf8(script.readAllStandardError()).trimmed(), message);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("users.acl"))));
}

// What the script writes is its owner's alone: the credentials, and the users' hashes.
void tst_BrokerCredentials::scriptFilesAreTheOwners()
{
    const QDir folder(broker(Scope::One).folder());
    const QStringList files = folder.entryList({QStringLiteral("*.json"), QStringLiteral("*.acl"), QStringLiteral("*.conf")});
    // The count comes first because the loop below would pass on an empty list. It has to change
    // when the script writes more or fewer files of these three kinds.
    QCOMPARE(files.size(), 5);
    for (const QString &name : files) {
        // Takes away the owner's read and write bits, in both of Qt's sets, and keeps the rest.
        // 0600 leaves 0. 0640 leaves the group's 0x0040 and fails, and so would an execute bit of
        // the owner's.
        const QFileDevice::Permissions open = QFileInfo(folder.filePath(name)).permissions()
                                              & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadUser | QFileDevice::WriteUser);
        QVERIFY2(open == 0, qPrintable(name));
    }
}

void tst_BrokerCredentials::credentialsFileMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("passwordInFile");
    // Empty means the file is accepted and the student gets ready. Otherwise it is the mode as the
    // refusal spells it, four octal digits with the leading zero.
    QTest::addColumn<QString>("refusedAs");

    QTest::newRow("read by all") << 0644 << true << "0644";
    QTest::newRow("read by the group") << 0640 << true << "0640";
    // No one but the owner can read this one. Being able to change the file is enough for the
    // refusal.
    QTest::newRow("changed by the group") << 0620 << true << "0620";
    QTest::newRow("read by others") << 0604 << true << "0604";
    QTest::newRow("the owner's alone") << 0600 << true << QString();
    QTest::newRow("read only by the owner") << 0400 << true << QString();
    QTest::newRow("read by all, the password from the environment") << 0644 << false << QString();
}

// A file with the password that others than its owner may open is refused before anything
// is sent, as ssh refuses such a key; one without it, or the owner's alone, is used.
void tst_BrokerCredentials::credentialsFileMode()
{
    QFETCH(int, mode);
    QFETCH(bool, passwordInFile);
    QFETCH(QString, refusedAs);

    BoundedBroker &scoped = broker(Scope::One);
    const QString name = QStringLiteral("seat-4");
    QJsonObject credentials{{QStringLiteral("brokerUser"), scoped.user(name)}};
    QProcessEnvironment environment = offscreenEnvironment();
    // A password already in the environment could otherwise stand in for the file's, and the rows
    // would not test what they say.
    environment.remove(QStringLiteral("TAMSEL_BROKER_PASSWORD"));
    if (passwordInFile)
        credentials.insert(QStringLiteral("brokerPassword"), scoped.password(name));
    else
        environment.insert(QStringLiteral("TAMSEL_BROKER_PASSWORD"), scoped.password(name));
    QTemporaryDir dir;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QFile file(dir.filePath(QStringLiteral("seat-4.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(credentials).toJson());
    file.close();
    // Set after writing, since a file of mode 0400 could not be opened for writing by an ordinary
    // user.
    QVERIFY(file.setPermissions(permissionsOf(mode)));

    QStringList arguments = scoped.arguments(QStringLiteral("student"), 4);
    // The second argument is the path of the settings file. This relies on the order in which
    // BoundedBroker::arguments builds the list.
    arguments[1] = file.fileName();
    Peer student(arguments, QStringLiteral(TAMSEL_BROKER_PEER), environment);
    if (refusedAs.isEmpty()) {
        QVERIFY2(student.waitFor(QStringLiteral("ready")), qPrintable(student.errorText()));
        return;
    }
    QCOMPARE(student.exitCode(), 2);
    // The path fills both places of %1. Both values go in with one call to arg, so a percent sign
    // in the path is not taken for a place to fill.
    QCOMPARE(student.errorText(),
             QStringLiteral("settings: %1 holds the broker's password but is open to others than its owner (mode %2): "
                            "it is refused until only its owner may read it (chmod 600 %1)")
                 .arg(file.fileName(), refusedAs));
    QVERIFY(!student.errorText().contains(scoped.password(name)));
}

// The password from the environment is used, and what the system shows of the process's
// environment no longer holds it.
void tst_BrokerCredentials::passwordLeavesTheProcess()
{
    BoundedBroker &scoped = broker(Scope::One);
    const QString name = QStringLiteral("seat-4");
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("seat-4.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("brokerUser"), scoped.user(name)}}).toJson());
    file.close();
    QProcessEnvironment environment = offscreenEnvironment();
    environment.insert(QStringLiteral("TAMSEL_BROKER_PASSWORD"), scoped.password(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    QStringList arguments = scoped.arguments(QStringLiteral("student"), 4);
    arguments[1] = file.fileName();
    Peer student(arguments, QStringLiteral(TAMSEL_BROKER_PEER), environment);
    // Waits for the connection, since the password has been used by then. Looking sooner could
    // find it still in place.
    QVERIFY2(student.waitFor(QStringLiteral("broker connected")), qPrintable(student.errorText()));
    // Linux shows here the memory the process was given at its start. Unsetting a variable does
    // not clear that memory, so the password's bytes themselves have to be gone.
    QFile shown(QStringLiteral("/proc/%1/environ").arg(student.processId()));
    QVERIFY(shown.open(QIODevice::ReadOnly));
    const QByteArray block = shown.readAll();
    // Shows that the block was really read. On an empty one the check for the password below would
    // pass without proving anything.
    QVERIFY(block.contains("QT_QPA_PLATFORM=offscreen"));
    QVERIFY(!block.contains(scoped.password(name).toUtf8()));
}

void tst_BrokerCredentials::answersCarryTheirSeat_data()
{
    QTest::addColumn<QString>("seatKey");
    QTest::addColumn<QString>("seen");
    // The text is compared as it stands, so the order of the fields matters: "answer" comes first
    // here although the student sends "voter" first. The seat appears as the number 4, in place of
    // the name.
    QTest::newRow("the key on: the seat the relay knows")
        << "voter" << R"({"items":[{"answer":9,"voter":4}]})";
    QTest::newRow("off by default: the item as the student wrote it")
        << QString() << R"({"items":[{"answer":9,"voter":"Student 1"}]})";
}

// Seat 4 writes an answer naming Student 1. With answerSeatKey, the teacher's page sees
// seat 4 there, whatever the student wrote.
void tst_BrokerCredentials::answersCarryTheirSeat()
{
    QFETCH(QString, seatKey);
    QFETCH(QString, seen);

    BoundedBroker &scoped = broker(Scope::One);
    QFile given(scoped.settingsOf(QStringLiteral("teacher")));
    QVERIFY(given.open(QIODevice::ReadOnly));
    QJsonObject settings = QJsonDocument::fromJson(given.readAll()).object();
    // The script's own file turns the key on, as "seat".
    QCOMPARE(settings.value(QStringLiteral("answerSeatKey")).toString(), QStringLiteral("seat"));
    // Taken out for both rows, so that the row without a key tests the default and not the
    // script's "seat".
    settings.remove(QStringLiteral("answerSeatKey"));
    if (!seatKey.isEmpty())
        settings.insert(QStringLiteral("answerSeatKey"), seatKey);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("teacher.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(settings).toJson());
    file.close();
    // The settings are copied from the script's file for the teacher. Should they hold the
    // password, a wider mode would have the peer refuse the file, as credentialsFileMode shows.
    QVERIFY(file.setPermissions(permissionsOf(0600)));
    QStringList arguments = scoped.arguments(QStringLiteral("teacher"));
    arguments[1] = file.fileName();
    Peer teacher(arguments + QStringList{QStringLiteral("--room"), QStringLiteral("4")});
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    // The lesson has to be open before the seat starts writing.
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));

    BrokerClient seat4;
    const QString name = QStringLiteral("seat-4");
    QVERIFY(seat4.open(scoped.redis().port(), scoped.user(name), scoped.password(name)));
    // Written until the teacher hears one: it hears answers written after it came.
    int sent = 0;
    // Called again and again by waitUntil. Each call first looks for an answer heard and, if there
    // is none, writes one more, numbered a1, a2 and so on. The same item goes out each time, so it
    // does not matter which of them the teacher hears first.
    const auto heard = [&] {
        if (!teacher.lines(QStringLiteral("answer ")).isEmpty())
            return true;
        seat4.run({"XADD", answersKey(Lesson, 4), "*", "answer", "a" + QByteArray::number(++sent), "message",
                   R"({"type":"change","data":{"items":[{"voter":"Student 1","answer":9}]}})"});
        return false;
    };
    QVERIFY2(waitUntil(heard, WaitMsecs), qPrintable(teacher.errorText()));
    QCOMPARE(teacher.lines(QStringLiteral("answer ")).constFirst(), seen);
}

// The class is declared in a .cpp file, so what moc makes of Q_OBJECT has to be included below,
// after the class, or the test would not link.
QTEST_MAIN(tst_BrokerCredentials)
#include "tst_brokercredentials.moc"
