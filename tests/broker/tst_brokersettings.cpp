// Where a lesson over a broker meets: the streams' keys, the seat a key of answers belongs
// to, and the room's size from the settings file.
#include "relay/brokersettings.h"

#include <QtTest>

namespace {

// The problem text is dropped here, so a refused lesson name would show only as wrong keys in the
// tests. The seat is left unset.
BrokerSettings lesson()
{
    BrokerSettings settings;
    QString problem;
    settings.setLesson(QStringLiteral("maths-7b"), &problem);
    return settings;
}

} // namespace

class tst_BrokerSettings : public QObject
{
    Q_OBJECT

private slots:
    void keys();
    void seatOfAnswers_data();
    void seatOfAnswers();
    void room_data();
    void room();
};

void tst_BrokerSettings::keys()
{
    BrokerSettings settings = lesson();
    // answerStream() without an argument falls back on this seat and gives a key ending in :7,
    // while answerStream(3) uses the seat it is given.
    settings.seat = 7;
    QCOMPARE(settings.lessonStream(), QByteArray("tamsel:lesson:maths-7b"));
    QCOMPARE(settings.answerStream(3), QByteArray("tamsel:answers:maths-7b:3"));
    QCOMPARE(settings.answerStream(), QByteArray("tamsel:answers:maths-7b:7"));
}

// A result of 0 stands for a key that names no seat of this lesson, so real seats begin at 1. The
// number must be plain digits: 03, +3 and " 3" are refused although a lenient number parser could
// read each as 3.
void tst_BrokerSettings::seatOfAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("seat");

    QTest::newRow("a seat's answers") << QByteArray("tamsel:answers:maths-7b:3") << 3;
    QTest::newRow("a seat past nine") << QByteArray("tamsel:answers:maths-7b:12") << 12;
    QTest::newRow("a leading zero") << QByteArray("tamsel:answers:maths-7b:03") << 0;
    QTest::newRow("seat zero") << QByteArray("tamsel:answers:maths-7b:0") << 0;
    QTest::newRow("a negative seat") << QByteArray("tamsel:answers:maths-7b:-1") << 0;
    QTest::newRow("a sign") << QByteArray("tamsel:answers:maths-7b:+3") << 0;
    QTest::newRow("a space") << QByteArray("tamsel:answers:maths-7b: 3") << 0;
    QTest::newRow("more after the seat") << QByteArray("tamsel:answers:maths-7b:3:1") << 0;
    // "maths-7" is the beginning of "maths-7b", so the lesson's name has to match as a whole, up
    // to the colon before the seat.
    QTest::newRow("another lesson") << QByteArray("tamsel:answers:maths-7:3") << 0;
    QTest::newRow("the lesson's stream") << QByteArray("tamsel:lesson:maths-7b") << 0;
    QTest::newRow("no seat") << QByteArray("tamsel:answers:maths-7b:") << 0;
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

    // The rows sit on both sides of each limit that matters: 1000 is taken, 0 and 1001 are not.
    const QStringList outOfRange{QStringLiteral("\"room\" must be a whole number from 1 to 1000; ignored")};
    QTest::newRow("none") << QJsonObject() << int(BrokerSettings::DefaultRoom) << QStringList();
    QTest::newRow("five") << QJsonObject{{QStringLiteral("room"), 5}} << 5 << QStringList();
    QTest::newRow("the most") << QJsonObject{{QStringLiteral("room"), 1000}} << 1000 << QStringList();
    QTest::newRow("zero") << QJsonObject{{QStringLiteral("room"), 0}} << int(BrokerSettings::DefaultRoom) << outOfRange;
    QTest::newRow("too many") << QJsonObject{{QStringLiteral("room"), 1001}} << int(BrokerSettings::DefaultRoom)
                              << outOfRange;
    // The text "5" is not converted to the number 5; it is reported like a number out of range.
    QTest::newRow("a string") << QJsonObject{{QStringLiteral("room"), QStringLiteral("5")}}
                              << int(BrokerSettings::DefaultRoom) << outOfRange;
}

void tst_BrokerSettings::room()
{
    QFETCH(QJsonObject, settings);
    QFETCH(int, room);
    QFETCH(QStringList, problems);

    // A fresh object holds DefaultRoom, so a refused value shows as the room staying unchanged
    // with one problem in the list.
    BrokerSettings broker;
    QStringList found;
    broker.apply(settings, &found);
    QCOMPARE(broker.room, room);
    QCOMPARE(found, problems);
}

QTEST_APPLESS_MAIN(tst_BrokerSettings)
#include "tst_brokersettings.moc"
