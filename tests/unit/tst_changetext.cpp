// A change's text is written once for all the windows one message goes to, and again for a
// window given it once more, or once the event loop has run.
#include "changetext.h"

#include <QtTest>

#include <limits>

class tst_ChangeText : public QObject
{
    Q_OBJECT

private slots:
    void oneTextForEveryWindowOfAMessage();
    void writtenAgain_data();
    void writtenAgain();
    void stopsPastTheLimitUnlessWholeIsAsked();
};

namespace {

constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();
const QJsonArray Items{QStringLiteral("é答😀"), 42, QJsonObject{{QStringLiteral("a"), true}}};
const QByteArray ItemsText = R"(["é答😀",42,{"a":true}])";

} // namespace

void tst_ChangeText::oneTextForEveryWindowOfAMessage()
{
    ChangeText cache;
    QObject first;
    QObject second;
    const ChangeText::Text one = cache.of(&first, Items, NoLimit, true);
    // An equal array built apart is the same message delivered to another window.
    const QJsonArray copy = QJsonDocument::fromJson(ItemsText).array();
    const ChangeText::Text two = cache.of(&second, copy, NoLimit, true);
    QCOMPARE(one.utf8, ItemsText);
    QCOMPARE(one.characters, qint64(QString::fromUtf8(ItemsText).size()));
    QVERIFY(one.whole);
    QCOMPARE(two.utf8, ItemsText);
    QVERIFY(one.utf8.constData() == two.utf8.constData());
}

void tst_ChangeText::writtenAgain_data()
{
    QTest::addColumn<bool>("sameWindow");
    QTest::addColumn<bool>("eventLoopRan");
    QTest::addColumn<bool>("otherItems");

    QTest::newRow("the same window again") << true << false << false;
    QTest::newRow("after the event loop ran") << false << true << false;
    QTest::newRow("other items") << false << false << true;
}

void tst_ChangeText::writtenAgain()
{
    QFETCH(bool, sameWindow);
    QFETCH(bool, eventLoopRan);
    QFETCH(bool, otherItems);

    ChangeText cache;
    QObject first;
    QObject second;
    const ChangeText::Text one = cache.of(&first, Items, NoLimit, true);
    if (eventLoopRan)
        QCoreApplication::processEvents();
    const QJsonArray items = otherItems ? QJsonArray{1} : Items;
    const ChangeText::Text two = cache.of(sameWindow ? &first : &second, items, NoLimit, true);
    QCOMPARE(two.utf8, otherItems ? QByteArray("[1]") : ItemsText);
    QVERIFY(one.utf8.constData() != two.utf8.constData());
}

void tst_ChangeText::stopsPastTheLimitUnlessWholeIsAsked()
{
    ChangeText cache;
    QObject first;
    QObject second;
    const qint64 length = QString::fromUtf8(ItemsText).size();
    const ChangeText::Text cut = cache.of(&first, Items, length - 1, false);
    QVERIFY(!cut.whole);
    // A window that needs the whole text does not take the cut one.
    const ChangeText::Text whole = cache.of(&second, Items, length - 1, true);
    QVERIFY(whole.whole);
    QCOMPARE(whole.utf8, ItemsText);
    QCOMPARE(whole.characters, length);
    const ChangeText::Text within = cache.of(&first, Items, length, false);
    QVERIFY(within.whole);
    QCOMPARE(within.utf8, ItemsText);
}

QTEST_GUILESS_MAIN(tst_ChangeText)
#include "tst_changetext.moc"
