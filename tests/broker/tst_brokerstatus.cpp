// The status bar's word on the broker: the connection's state, and what the lesson's
// streams have to say while it stands, such as a shared user or an entry above the
// teacher's.
#include "brokerstatus.h"

#include <QtTest>

class tst_BrokerStatus : public QObject
{
    Q_OBJECT

private slots:
    void showsWhatTheStreamsSay();
};

void tst_BrokerStatus::showsWhatTheStreamsSay()
{
    BrokerSettings settings;
    QString problem;
    QVERIFY(settings.setAddress(QStringLiteral("redis://127.0.0.1:1"), &problem));
    QVERIFY(settings.setLesson(QStringLiteral("maths-7b"), &problem));
    RedisTransport transport(settings);
    BrokerStatus status(&transport, settings.lesson);
    QCOMPARE(status.text(), QStringLiteral("Lesson maths-7b: connecting to "));

    emit transport.warned(QStringLiteral("this student's broker user can write the lesson's stream"));
    QCOMPARE(status.text(), QStringLiteral("Lesson maths-7b: this student's broker user can write the lesson's stream"));
    QVERIFY(status.styleSheet().contains(QLatin1String("bold")));

    emit transport.stateChanged(RedisTransport::State::Connected, settings.address());
    QCOMPARE(status.text(), QStringLiteral("Lesson maths-7b over redis://127.0.0.1:1"));
    QVERIFY(status.styleSheet().isEmpty());
}

QTEST_MAIN(tst_BrokerStatus)
#include "tst_brokerstatus.moc"
