// What one seat may send the teacher a minute: its excess goes, in runs that end only once
// its share has filled up again, and another seat's share is its own.
#include "relay/seatshare.h"

#include <QtTest>

class tst_SeatShare : public QObject
{
    Q_OBJECT

private slots:
    void verdicts_data();
    void verdicts();
};

void tst_SeatShare::verdicts_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<qint64>("bytes");
    // Answers "SEAT:BYTES@MSECS", in turn.
    QTest::addColumn<QStringList>("sent");
    // For each: A admitted, F the first dropped of a run, D dropped; a number after it, the
    // answers the run just over had dropped.
    QTest::addColumn<QStringList>("verdicts");

    QTest::newRow("within the share")
        << 3 << qint64(1000) << QStringList{"1:10@0", "1:10@0", "1:10@0"} << QStringList{"A", "A", "A"};
    QTest::newRow("past the answers: one run")
        << 2 << qint64(1000) << QStringList{"1:1@0", "1:1@0", "1:1@0", "1:1@10", "1:1@20"}
        << QStringList{"A", "A", "F", "D", "D"};
    QTest::newRow("past the bytes")
        << 100 << qint64(1000) << QStringList{"1:600@0", "1:600@0", "1:100@0"} << QStringList{"A", "F", "D"};
    // Each minute a run ends and the next begins: a line a minute, not one an answer.
    QTest::newRow("an answer larger than a minute's bytes never passes")
        << 100 << qint64(1000) << QStringList{"1:1001@0", "1:1001@120000"} << QStringList{"F", "F1"};
    // Half a minute refills half the share; the run goes on until the share is full.
    QTest::newRow("the run ends once the share is full again")
        << 2 << qint64(1000) << QStringList{"1:1@0", "1:1@0", "1:1@0", "1:1@30000", "1:1@60000", "1:1@60000"}
        << QStringList{"A", "A", "F", "D", "A2", "A"};
    QTest::newRow("another seat keeps its own share")
        << 1 << qint64(1000) << QStringList{"4:1@0", "4:1@0", "4:1@0", "1:1@0", "2:1@0"}
        << QStringList{"A", "F", "D", "A", "A"};
    QTest::newRow("a clock that goes back refills nothing")
        << 1 << qint64(1000) << QStringList{"1:1@5000", "1:1@0", "1:1@4000"} << QStringList{"A", "F", "D"};
}

void tst_SeatShare::verdicts()
{
    QFETCH(int, answers);
    QFETCH(qint64, bytes);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, verdicts);

    SeatShare share(answers, bytes);
    QStringList got;
    for (const QString &answer : qAsConst(sent)) {
        const int seat = answer.section(QLatin1Char(':'), 0, 0).toInt();
        const qint64 size = answer.section(QLatin1Char(':'), 1).section(QLatin1Char('@'), 0, 0).toLongLong();
        const qint64 at = answer.section(QLatin1Char('@'), 1).toLongLong();
        qint64 ended = 0;
        const SeatShare::Verdict verdict = share.admit(seat, size, at, &ended);
        QString text = verdict == SeatShare::Verdict::Admitted ? QStringLiteral("A")
                       : verdict == SeatShare::Verdict::DroppedFirst ? QStringLiteral("F")
                                                                    : QStringLiteral("D");
        if (ended > 0)
            text += QString::number(ended);
        got.append(text);
    }
    QCOMPARE(got, verdicts);
}

QTEST_APPLESS_MAIN(tst_SeatShare)
#include "tst_seatshare.moc"
