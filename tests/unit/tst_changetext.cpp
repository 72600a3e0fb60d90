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
    void stopsPastTheLimitOrTooDeep();
};

namespace {

constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();
constexpr int Levels = 1024;
const QJsonArray Items{QStringLiteral("é答😀"), 42, QJsonObject{{QStringLiteral("a"), true}}};
const QByteArray ItemsText = R"(["é答😀",42,{"a":true}])";

} // namespace

void tst_ChangeText::oneTextForEveryWindowOfAMessage()
{
    ChangeText cache;
    QObject first;
    QObject second;
    QObject third;
    const ChangeText::Text one = cache.of(&first, Items, NoLimit, Levels);
    // The host hands one message to every window: its copies share their data.
    const QJsonArray shared = Items;
    const ChangeText::Text two = cache.of(&second, shared, NoLimit, Levels);
    QCOMPARE(one.utf8, ItemsText);
    QCOMPARE(one.characters, qint64(QString::fromUtf8(ItemsText).size()));
    QVERIFY(one.complete && !one.tooDeep);
    QCOMPARE(two.utf8, ItemsText);
    QVERIFY(one.utf8.constData() == two.utf8.constData());
    // An equal array built apart is not compared, which would recurse as deep as the host
    // nested it: it is written again, to the same text.
    const QJsonArray apart = QJsonDocument::fromJson(ItemsText).array();
    const ChangeText::Text three = cache.of(&third, apart, NoLimit, Levels);
    QCOMPARE(three.utf8, ItemsText);
    QVERIFY(three.utf8.constData() != one.utf8.constData());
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
    const ChangeText::Text one = cache.of(&first, Items, NoLimit, Levels);
    if (eventLoopRan)
        QCoreApplication::processEvents();
    const QJsonArray items = otherItems ? QJsonArray{1} : Items;
    const ChangeText::Text two = cache.of(sameWindow ? &first : &second, items, NoLimit, Levels);
    QCOMPARE(two.utf8, otherItems ? QByteArray("[1]") : ItemsText);
    QVERIFY(one.utf8.constData() != two.utf8.constData());
}

void tst_ChangeText::stopsPastTheLimitOrTooDeep()
{
    ChangeText cache;
    QObject first;
    QObject second;
    QObject third;
    const qint64 length = QString::fromUtf8(ItemsText).size();
    // Past the limit by its last characters: whole, but more than asked for.
    const ChangeText::Text over = cache.of(&first, Items, length - 1, Levels);
    QVERIFY(over.complete && over.characters == length);
    QCOMPARE(over.utf8, ItemsText);
    // A window that asks for other limits does not take a text written for those.
    const ChangeText::Text within = cache.of(&second, Items, length, Levels);
    QVERIFY(within.complete);
    QCOMPARE(within.characters, length);
    const ChangeText::Text cut = cache.of(&third, Items, 3, Levels);
    QVERIFY(!cut.complete && !cut.tooDeep && cut.characters > 3);
    QVERIFY(ItemsText.startsWith(cut.utf8) && cut.utf8.size() < ItemsText.size());
    QCOMPARE(cut.characters, qint64(QString::fromUtf8(cut.utf8).size()));
    const ChangeText::Text deep = cache.of(&first, Items, NoLimit, 1);
    QVERIFY(deep.tooDeep && !deep.complete);
}

QTEST_GUILESS_MAIN(tst_ChangeText)
#include "tst_changetext.moc"
