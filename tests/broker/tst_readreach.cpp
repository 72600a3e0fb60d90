// How much a read of the lesson's streams asks for, as replies come back too long, with
// entries, or with nothing.
#include "relay/readreach.h"

#include <QtTest>

// Replays short scripts of reply outcomes against a fresh ReadReach and compares the state it ends
// in. steps_data() supplies the rows and steps() plays one row per call, so a new case needs a row
// and no new code.
class tst_ReadReach : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void tst_ReadReach::steps_data()
{
    QTest::addColumn<int>("streams");
    // L a reply too long, E a read with entries, N one with nothing, P the entry passed.
    QTest::addColumn<QString>("events");
    // What each L was answered with: n narrowed, p pass the entry.
    QTest::addColumn<QString>("steps");
    // The state after the last event: the entries asked for from a stream, then the index of the
    // stream read by itself, or -1 while none is singled out.
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("alone");

    QTest::newRow("a batch from every stream") << 3 << QStringLiteral("") << QStringLiteral("") << ReadReach::Batch << -1;
    QTest::newRow("entries keep the batch") << 3 << QStringLiteral("EEN") << QStringLiteral("") << ReadReach::Batch << -1;
    QTest::newRow("too long: one entry a stream") << 3 << QStringLiteral("L") << QStringLiteral("n") << 1 << -1;
    QTest::newRow("one entry a stream until caught up") << 3 << QStringLiteral("LEE") << QStringLiteral("n") << 1 << -1;
    QTest::newRow("caught up: the batch again") << 3 << QStringLiteral("LEN") << QStringLiteral("n") << ReadReach::Batch << -1;
    // A second L with the count already at 1 can't shrink it further, so the reading narrows to
    // stream 0 by itself.
    QTest::newRow("too long again: one stream at a time") << 3 << QStringLiteral("LEL") << QStringLiteral("nn") << 1 << 0;
    QTest::newRow("one stream after another") << 3 << QStringLiteral("LLEE") << QStringLiteral("nn") << 1 << 2;
    QTest::newRow("round the streams and back") << 3 << QStringLiteral("LLEEE") << QStringLiteral("nn") << 1 << 0;
    QTest::newRow("too long alone: passed") << 3 << QStringLiteral("LLL") << QStringLiteral("nnp") << 1 << 0;
    QTest::newRow("passed: the next stream") << 3 << QStringLiteral("LLLP") << QStringLiteral("nnp") << 1 << 1;
    // LL leaves stream 0 alone, NN moves on to 2, E wraps to 0 and clears the run of quiet
    // streams, and NN reaches 2 again. That run is two long, one short of the three that bring the
    // batch back in the next row.
    QTest::newRow("a quiet stream after a busy one counts afresh") << 3 << QStringLiteral("LLNNENN") << QStringLiteral("nn") << 1 << 2;
    QTest::newRow("every stream quiet: the batch again") << 3 << QStringLiteral("LLNNN") << QStringLiteral("nn") << ReadReach::Batch << -1;
    QTest::newRow("one stream: too long alone is passed") << 1 << QStringLiteral("LL") << QStringLiteral("np") << 1 << -1;
    QTest::newRow("one stream: caught up after the pass") << 1 << QStringLiteral("LLPN") << QStringLiteral("np") << ReadReach::Batch << -1;
    QTest::newRow("no streams counts as one") << 0 << QStringLiteral("LL") << QStringLiteral("np") << 1 << -1;
}

void tst_ReadReach::steps()
{
    QFETCH(int, streams);
    QFETCH(QString, events);
    QFETCH(QString, steps);
    QFETCH(int, count);
    QFETCH(int, alone);

    ReadReach reach(streams);
    QString said;
    for (const QChar event : events) {
        // An L is the one event that adds a letter to said, so steps holds one letter for each L
        // in the row.
        if (event == QLatin1Char('L'))
            said += reach.tooLong() == ReadReach::Step::Narrowed ? QLatin1Char('n') : QLatin1Char('p');
        else if (event == QLatin1Char('P'))
            reach.passed();
        else
            reach.read(event == QLatin1Char('E'));
    }
    QCOMPARE(said, steps);
    QCOMPARE(reach.count(), count);
    QCOMPARE(reach.alone(), alone);
    // blocks() needs no column because it must follow the count: true at the full batch, false at
    // 1.
    QCOMPARE(reach.blocks(), count == ReadReach::Batch);
}

QTEST_APPLESS_MAIN(tst_ReadReach)
#include "tst_readreach.moc"
