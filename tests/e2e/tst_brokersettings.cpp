// The settings of a lesson over a broker: the address and its scheme, TLS files, deadlines
// and the reply bound, the credentials leaving the environment as they are read, the
// streams' keys, the seat a key of answers belongs to, and the room's size.
#include "relay/brokersettings.h"

#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

namespace {

// Flattens a link into one string, so that a single comparison covers every field and a failure
// shows them all side by side. The byte figure comes from replyBytes(); the expected rows fit four
// bytes a character plus 65536, as in 2048 * 4 + 65536 = 73728.
QString linkText(const BrokerLink &link)
{
    return QStringLiteral("tls=%1 ca=%2 cert=%3 key=%4 reply=%5ms ping=%6ms limit=%7 chars/%8 bytes")
        .arg(int(link.tls)).arg(link.caFile, link.certFile, link.keyFile).arg(link.replyMsecs).arg(link.pingMsecs)
        .arg(link.replyChars).arg(link.replyBytes());
}

// Settings with a valid lesson name and nothing else set, for cases that build on it. Address and
// role are still to be given before check() can be asked about one particular rule.
BrokerSettings lesson()
{
    BrokerSettings settings;
    QString problem;
    settings.setLesson(QStringLiteral("maths-7b"), &problem);
    return settings;
}

} // namespace

// Each case builds its own BrokerSettings, so no settings carry over from one row to the next.
// Only the credentials case touches state outside its objects: the environment of the test
// process.
class tst_BrokerSettings : public QObject
{
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void link_data();
    void link();
    void credentialsLeaveTheEnvironment();
    void plaintext_data();
    void plaintext();
    void seatShare_data();
    void seatShare();
    void keys();
    void seatOfAnswers_data();
    void seatOfAnswers();
    void room_data();
    void room();
    void lessonLife_data();
    void lessonLife();
};

// The address column is what address() returns after the attempt, and an empty problem marks a row
// that must be accepted.
void tst_BrokerSettings::address_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("problem");

    QTest::newRow("plain") << "redis://broker.example:6380" << "redis://broker.example:6380" << QString();
    QTest::newRow("TLS") << "rediss://broker.example:6380" << "rediss://broker.example:6380" << QString();
    QTest::newRow("TLS on the usual port") << "rediss://10.0.0.5" << "rediss://10.0.0.5:6379" << QString();
    QTest::newRow("another scheme") << "https://broker.example" << "redis://:6379"
                                    << "the broker's address must look like redis://HOST:PORT or rediss://HOST:PORT";
    // The scheme is acceptable here, yet the whole address is refused and not even its TLS part is
    // kept. The message does not repeat the credentials.
    QTest::newRow("TLS with a password in it")
        << "rediss://u:p@broker.example" << "redis://:6379"
        << "the broker's address must not hold a user or password: put them in the settings file or in "
           "TAMSEL_BROKER_USER and TAMSEL_BROKER_PASSWORD";
}

void tst_BrokerSettings::address()
{
    QFETCH(QString, given);
    QFETCH(QString, address);
    QFETCH(QString, problem);

    BrokerSettings settings;
    QString found;
    // The return value and the message must agree: true goes with an empty message, false with the
    // exact text of the row.
    QCOMPARE(settings.setAddress(given, &found), problem.isEmpty());
    QCOMPARE(found, problem);
    QCOMPARE(settings.address(), address);
}

// Problems are found in two stages. The problems column lists what apply() says of single values;
// the checked column is what check() says once the values are seen together, empty when it must
// pass.
void tst_BrokerSettings::link_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("problems");
    QTest::addColumn<QString>("checked");

    QTest::newRow("the defaults")
        << "redis://127.0.0.1:1" << QByteArray("{}")
        << "tls=0 ca= cert= key= reply=5000ms ping=2000ms limit=33554432 chars/134283264 bytes" << QStringList()
        << QString();
    // tls=1 comes from the address's scheme; the JSON has no key for it.
    QTest::newRow("every key set")
        << "rediss://h:1"
        << QByteArray(R"({"brokerCaFile":"ca.pem","brokerCertFile":"me.pem","brokerKeyFile":"me.key",)"
                      R"("brokerReplyMsecs":3000,"brokerPingMsecs":500,"brokerReplyLimit":2048})")
        << "tls=1 ca=ca.pem cert=me.pem key=me.key reply=3000ms ping=500ms limit=2048 chars/73728 bytes"
        << QStringList() << QString();
    // Each bad key is skipped by itself and reported, and the reports are compared in order. A
    // reply deadline of 1000 falls below its minimum of 1500, and 1e12 lies above the largest
    // limit, 536870912.
    QTest::newRow("bad values are reported and the defaults kept")
        << "rediss://h:1"
        << QByteArray(R"({"brokerCaFile":"","brokerCertFile":7,"brokerReplyMsecs":1000,"brokerPingMsecs":"often",)"
                      R"("brokerReplyLimit":1e12})")
        << "tls=1 ca= cert= key= reply=5000ms ping=2000ms limit=33554432 chars/134283264 bytes"
        << QStringList{QStringLiteral("\"brokerCaFile\" must be a file's path; ignored"),
                       QStringLiteral("\"brokerCertFile\" must be a file's path; ignored"),
                       QStringLiteral("\"brokerReplyMsecs\" must be a whole number from 1500 to 600000; ignored"),
                       QStringLiteral("\"brokerPingMsecs\" must be a whole number from 100 to 600000; ignored"),
                       QStringLiteral("\"brokerReplyLimit\" must be a whole number from 1024 to 536870912; ignored")}
        << QString();
    QTest::newRow("TLS files for a plain address")
        << "redis://h:1" << QByteArray(R"({"brokerCaFile":"ca.pem"})")
        << "tls=0 ca=ca.pem cert= key= reply=5000ms ping=2000ms limit=33554432 chars/134283264 bytes" << QStringList()
        << "brokerCaFile, brokerCertFile and brokerKeyFile belong to a rediss:// address";
    QTest::newRow("a key without its certificate")
        << "rediss://h:1" << QByteArray(R"({"brokerKeyFile":"me.key"})")
        << "tls=1 ca= cert= key=me.key reply=5000ms ping=2000ms limit=33554432 chars/134283264 bytes" << QStringList()
        << "a client certificate needs both brokerCertFile and brokerKeyFile";
}

void tst_BrokerSettings::link()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, json);
    QFETCH(QString, link);
    QFETCH(QStringList, problems);
    QFETCH(QString, checked);

    BrokerSettings settings;
    QString problem;
    // Address, lesson and role are all made valid first, so that a failure of check() further down
    // comes from the link values under test.
    QVERIFY(settings.setAddress(address, &problem));
    QVERIFY(settings.setLesson(QStringLiteral("art-1"), &problem));
    QVERIFY(settings.setRole(QStringLiteral("student"), &problem));
    QStringList found;
    settings.apply(QJsonDocument::fromJson(json).object(), &found);
    QCOMPARE(linkText(settings.link), link);
    QCOMPARE(found, problems);
    QCOMPARE(settings.check(&problem), checked.isEmpty());
    // The message is compared only for rows that must fail; what problem holds after a passing
    // check is left open.
    if (!checked.isEmpty())
        QCOMPARE(problem, checked);
}

// Read once, the credentials are the settings' alone: a process started afterwards, as the
// web engine starts its own, inherits neither.
void tst_BrokerSettings::credentialsLeaveTheEnvironment()
{
    // Set in this process itself, because the child started below inherits this process's
    // environment.
    qputenv(BrokerSettings::UserVariable, "env-user");
    qputenv(BrokerSettings::PasswordVariable, "env-secret");
    BrokerSettings settings;
    settings.readEnvironment();
    QCOMPARE(settings.user, QStringLiteral("env-user"));
    QCOMPARE(settings.password, QStringLiteral("env-secret"));
    QVERIFY(!qEnvironmentVariableIsSet(BrokerSettings::UserVariable));
    QVERIFY(!qEnvironmentVariableIsSet(BrokerSettings::PasswordVariable));

    // No environment is set on the QProcess, so it takes over the parent's as it stands at
    // start(), and env prints it.
    QProcess child;
    child.start(QStringLiteral("env"), QStringList());
    QVERIFY(child.waitForFinished());
    const QByteArray environment = child.readAllStandardOutput();
    // Shows that env ran and printed something; with empty output the two negative checks below
    // would pass without proving anything.
    QVERIFY(environment.contains("PATH="));
    // The shared beginning of the names covers the user and the password variable at once.
    QVERIFY(!environment.contains("TAMSEL_BROKER"));
    QVERIFY(!environment.contains("env-secret"));
}

// A row is usable when the address is TLS, or loopback, or when plaintext has been allowed.
void tst_BrokerSettings::plaintext_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("usable");

    QTest::newRow("plain to another machine") << "redis://10.0.0.5:6379" << false << false;
    QTest::newRow("plain to another machine, allowed") << "redis://10.0.0.5:6379" << true << true;
    QTest::newRow("plain to a name, not looked up") << "redis://broker.example:6379" << false << false;
    // A host name that merely begins like a loopback address: comparing only the start of the text
    // would wrongly let it through.
    QTest::newRow("plain to a name that looks like loopback") << "redis://127.0.0.1.example:6379" << false << false;
    QTest::newRow("TLS to another machine") << "rediss://10.0.0.5:6380" << false << true;
    QTest::newRow("plain to 127.0.0.1") << "redis://127.0.0.1:6379" << false << true;
    QTest::newRow("plain to 127.1.2.3") << "redis://127.1.2.3:6379" << false << true;
    QTest::newRow("plain to localhost") << "redis://localhost:6379" << false << true;
    // An IPv6 host stands in brackets in a URL, so they have to be gone before the address is
    // compared.
    QTest::newRow("plain to ::1") << "redis://[::1]:6379" << false << true;
}

// The password and the lesson go unencrypted over redis://: to anything but this machine
// only when the user says so.
void tst_BrokerSettings::plaintext()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QFETCH(bool, usable);

    // The lesson is valid from the start and the role is set below, which leaves the plaintext
    // rule as the one thing check() can object to.
    BrokerSettings settings = lesson();
    QString problem;
    QVERIFY(settings.setAddress(address, &problem));
    QVERIFY(settings.setRole(QStringLiteral("student"), &problem));
    settings.allowPlaintext = allowed;
    QCOMPARE(settings.check(&problem), usable);
    // A refusal must tell the user both what is wrong and which option lifts it.
    if (!usable) {
        QVERIFY2(problem.contains(QLatin1String("in the clear")), qPrintable(problem));
        QVERIFY(problem.contains(QLatin1String("--allow-plaintext-broker")));
    }
}

// The bytes column is in bytes while the JSON key is in KiB: 2048 in the settings must be read as
// 2048 * 1024 = 2097152.
void tst_BrokerSettings::seatShare_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("answers");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("seatKey");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("the defaults: no key") << QByteArray("{}") << 600 << qint64(32) * 1024 * 1024 << QString()
                                         << QStringList();
    QTest::newRow("every key set")
        << QByteArray(R"({"seatAnswersPerMinute":30,"seatAnswerKiBPerMinute":2048,"answerSeatKey":"voter"})") << 30
        << qint64(2048) * 1024 << "voter" << QStringList();
    // Three kinds of bad value: a number below the minimum of 1, text where a number belongs, and
    // a reserved name. The seat key then stays empty, as it does by default.
    QTest::newRow("bad values are reported and the defaults kept")
        << QByteArray(R"({"seatAnswersPerMinute":0,"seatAnswerKiBPerMinute":"lots","answerSeatKey":"__proto__"})")
        << 600 << qint64(32) * 1024 * 1024 << QString()
        << QStringList{QStringLiteral("\"seatAnswersPerMinute\" must be a whole number from 1 to 1000000; ignored"),
                       QStringLiteral("\"seatAnswerKiBPerMinute\" must be a whole number from 1 to 16777216; ignored"),
                       QStringLiteral("\"answerSeatKey\" must be a name of at most 64 characters other than __proto__; ignored")};
}

void tst_BrokerSettings::seatShare()
{
    QFETCH(QByteArray, json);
    QFETCH(int, answers);
    QFETCH(qint64, bytes);
    QFETCH(QString, seatKey);
    QFETCH(QStringList, problems);

    BrokerSettings settings = lesson();
    QStringList found;
    settings.apply(QJsonDocument::fromJson(json).object(), &found);
    QCOMPARE(found, problems);
    QCOMPARE(settings.seatAnswersPerMinute, answers);
    QCOMPARE(settings.seatAnswerBytesPerMinute, bytes);
    QCOMPARE(settings.answerSeatKey, seatKey);
}

// The lesson stands in braces, which Redis Cluster reads as a hash tag: only that part is hashed,
// so all streams of one lesson land in the same slot.
void tst_BrokerSettings::keys()
{
    BrokerSettings settings = lesson();
    // Given no argument, answerStream() uses this seat, 7; given 3, it ignores it.
    settings.seat = 7;
    QCOMPARE(settings.lessonStream(), QByteArray("tamsel:{maths-7b}:lesson"));
    QCOMPARE(settings.answerStream(3), QByteArray("tamsel:{maths-7b}:answers:3"));
    QCOMPARE(settings.answerStream(), QByteArray("tamsel:{maths-7b}:answers:7"));
}

// The reverse of answerStream(seat): 0 stands for "not a seat's answers in this lesson", which
// works because seats count from 1. Only the exact spelling answerStream() produces is accepted.
void tst_BrokerSettings::seatOfAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("seat");

    QTest::newRow("a seat's answers") << QByteArray("tamsel:{maths-7b}:answers:3") << 3;
    QTest::newRow("a seat past nine") << QByteArray("tamsel:{maths-7b}:answers:12") << 12;
    // This row and the ones with a sign or a space hold text that a lenient number parser would
    // read as 3, giving one seat several keys.
    QTest::newRow("a leading zero") << QByteArray("tamsel:{maths-7b}:answers:03") << 0;
    QTest::newRow("seat zero") << QByteArray("tamsel:{maths-7b}:answers:0") << 0;
    QTest::newRow("a negative seat") << QByteArray("tamsel:{maths-7b}:answers:-1") << 0;
    QTest::newRow("a sign") << QByteArray("tamsel:{maths-7b}:answers:+3") << 0;
    QTest::newRow("a space") << QByteArray("tamsel:{maths-7b}:answers: 3") << 0;
    QTest::newRow("more after the seat") << QByteArray("tamsel:{maths-7b}:answers:3:1") << 0;
    // "maths-7" is the beginning of "maths-7b", so the lesson has to match up to its closing
    // brace.
    QTest::newRow("another lesson") << QByteArray("tamsel:{maths-7}:answers:3") << 0;
    QTest::newRow("the lesson's stream") << QByteArray("tamsel:{maths-7b}:lesson") << 0;
    QTest::newRow("no seat") << QByteArray("tamsel:{maths-7b}:answers:") << 0;
    QTest::newRow("an earlier version's answers") << QByteArray("tamsel:answers:maths-7b:3") << 0;
}

void tst_BrokerSettings::seatOfAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(int, seat);

    QCOMPARE(lesson().seatOfAnswers(key), seat);
}

void tst_BrokerSettings::room_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<int>("room");
    QTest::addColumn<QStringList>("problems");

    // One text serves both for numbers out of range and for values of the wrong type.
    const QStringList outOfRange{QStringLiteral("\"room\" must be a whole number from 1 to 1000; ignored")};
    // The cast gives the row value the type int, which QTest requires to match the column's
    // declared type exactly.
    QTest::newRow("none") << QJsonObject() << int(BrokerSettings::DefaultRoom) << QStringList();
    QTest::newRow("five") << QJsonObject{{QStringLiteral("room"), 5}} << 5 << QStringList();
    QTest::newRow("the most") << QJsonObject{{QStringLiteral("room"), 1000}} << 1000 << QStringList();
    QTest::newRow("zero") << QJsonObject{{QStringLiteral("room"), 0}} << int(BrokerSettings::DefaultRoom) << outOfRange;
    QTest::newRow("too many") << QJsonObject{{QStringLiteral("room"), 1001}} << int(BrokerSettings::DefaultRoom)
                              << outOfRange;
    // Text holding a number is not converted: "5" is refused although 5 is in range.
    QTest::newRow("a string") << QJsonObject{{QStringLiteral("room"), QStringLiteral("5")}}
                              << int(BrokerSettings::DefaultRoom) << outOfRange;
}

void tst_BrokerSettings::room()
{
    QFETCH(QJsonObject, settings);
    QFETCH(int, room);
    QFETCH(QStringList, problems);

    // No address, lesson or role is set: apply() reads the room without them.
    BrokerSettings broker;
    QStringList found;
    broker.apply(settings, &found);
    QCOMPARE(broker.room, room);
    QCOMPARE(found, problems);
}

void tst_BrokerSettings::lessonLife_data()
{
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<int>("linger");
    QTest::addColumn<int>("idle");
    QTest::addColumn<QStringList>("problems");

    const int linger = BrokerSettings::DefaultLingerSecs;
    const int idle = BrokerSettings::DefaultIdleSecs;
    // Builds the one-entry list expected for a refused key; linger and idle time share the range
    // of 1 to 2592000 seconds, which is thirty days of 86400.
    const auto outOfRange = [](const char *key) {
        return QStringList{QStringLiteral("\"%1\" must be a whole number from 1 to 2592000; ignored").arg(QLatin1String(key))};
    };
    // The numbers are written out here, so that a changed default fails this row; the other rows
    // use the constants and follow it.
    QTest::newRow("none") << QJsonObject() << 60 << 43200 << QStringList();
    QTest::newRow("shortened") << QJsonObject{{QStringLiteral("lessonLingerSecs"), 1}, {QStringLiteral("lessonIdleSecs"), 3}}
                               << 1 << 3 << QStringList();
    // The upper bound itself is allowed, and the linger time not named in the JSON keeps its
    // default.
    QTest::newRow("the longest") << QJsonObject{{QStringLiteral("lessonIdleSecs"), 2592000}} << linger << 2592000
                                 << QStringList();
    QTest::newRow("no linger at all") << QJsonObject{{QStringLiteral("lessonLingerSecs"), 0}} << linger << idle
                                      << outOfRange("lessonLingerSecs");
    QTest::newRow("past thirty days") << QJsonObject{{QStringLiteral("lessonIdleSecs"), 2592001}} << linger << idle
                                      << outOfRange("lessonIdleSecs");
    // A value inside the range is still refused when it is not whole; it is not rounded to 1 or 2.
    QTest::newRow("a fraction") << QJsonObject{{QStringLiteral("lessonIdleSecs"), 1.5}} << linger << idle
                                << outOfRange("lessonIdleSecs");
    QTest::newRow("a string") << QJsonObject{{QStringLiteral("lessonLingerSecs"), QStringLiteral("60")}} << linger << idle
                              << outOfRange("lessonLingerSecs");
}

// Both times are compared in each row, so a refused or missing key must also leave the other one
// untouched.
void tst_BrokerSettings::lessonLife()
{
    QFETCH(QJsonObject, settings);
    QFETCH(int, linger);
    QFETCH(int, idle);
    QFETCH(QStringList, problems);

    BrokerSettings read;
    QStringList said;
    read.apply(settings, &said);
    QCOMPARE(read.lessonLingerSecs, linger);
    QCOMPARE(read.lessonIdleSecs, idle);
    QCOMPARE(said, problems);
}

// The class with Q_OBJECT lives in this .cpp file, so the moc output has to be included after it.
QTEST_MAIN(tst_BrokerSettings)
#include "tst_brokersettings.moc"
