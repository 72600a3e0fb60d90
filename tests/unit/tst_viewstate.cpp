// Per-window state: the pending list rule and the snapshot.
#include "pluginfixture.h"
#include "viewstate.h"

#include <QtTest>

// The state under test sits in dynamic properties of the window object, which the tests set and
// read directly.
class tst_ViewState : public QObject
{
    Q_OBJECT

private slots:
    void appendItems_data();
    void appendItems();
    void snapshotOfBareWindow();
    void snapshot();
};

void tst_ViewState::appendItems_data()
{
    // Batches are applied from left to right; the word "clear" stands for a call to
    // ViewState::clear() instead of a JSON array.
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("pending");

    QTest::newRow("first batch starts the list") << QStringList{"[1]"} << "[1]";
    QTest::newRow("later batches append in order") << QStringList{"[1]", "[2,3]"} << "[1,2,3]";
    // Even an empty batch creates the property, so the result is "[]" and not a missing list.
    QTest::newRow("empty batch on no list makes an empty list") << QStringList{"[]"} << "[]";
    QTest::newRow("empty batch keeps the list") << QStringList{"[1]", "[]"} << "[1]";
    // Only the outer array is the batch: its two elements are added as they are, giving three in
    // all.
    QTest::newRow("nested array stays one element")
        << QStringList{"[1]", R"([[2,3],{"a":[4]}])"} << R"([1,[2,3],{"a":[4]}])";
    QTest::newRow("cleared list starts anew") << QStringList{"[1]", "clear", "[2]"} << "[2]";
}

void tst_ViewState::appendItems()
{
    QFETCH(QStringList, batches);
    QFETCH(QString, pending);

    // A plain QObject will do, since no web view is needed to hold properties.
    QObject view;
    for (const QString &batch : batches) {
        if (batch == QLatin1String("clear"))
            ViewState::clear(&view, ViewState::EventData);
        else
            ViewState::appendItems(&view, jsonArray(batch.toUtf8().constData()));
    }
    QCOMPARE(pendingText(&view), pending);
    // The stored type must stay QJsonArray; the text comparison alone need not notice another list
    // type.
    QCOMPARE(view.property("EventData").userType(), int(QMetaType::QJsonArray));
}

void tst_ViewState::snapshotOfBareWindow()
{
    PluginFixture fixture;
    fixture.plugin.m_strTitle = QStringLiteral("Quiz");
    const QString bare = R"({"data":{"lessonCode":""},"items":[],"title":"Quiz"})";
    QCOMPARE(jsonText(fixture.plugin.data(fixture.createWindow())), bare);
    // A null window gives the same snapshot as one without state: the title comes from the plugin,
    // and the other keys are present but empty.
    QCOMPARE(jsonText(fixture.plugin.data(nullptr)), bare);

    fixture.plugin.m_strTitle.clear();
    QCOMPARE(jsonText(fixture.plugin.data(nullptr)), R"({"data":{"lessonCode":""},"items":[],"title":""})");
}

void tst_ViewState::snapshot()
{
    PluginFixture fixture;
    fixture.plugin.m_strTitle = QStringLiteral("Quiz");
    PluginWebView *view = fixture.createWindow();
    view->setProperty("LessonCode", QStringLiteral("L-42"));
    view->setProperty("EventData", jsonArray(R"([{"q":1},2])"));
    // Message is set only to show that it stays out of the snapshot: the expected text has no
    // trace of it.
    view->setProperty("Message", jsonObject(R"({"type":"add"})"));

    QCOMPARE(jsonText(fixture.plugin.data(view)),
             R"({"data":{"lessonCode":"L-42"},"items":[{"q":1},2],"title":"Quiz"})");
    // Taking a snapshot changes nothing.
    QCOMPARE(pendingText(view), R"([{"q":1},2])");
    QCOMPARE(jsonText(fixture.plugin.data(view)),
             R"({"data":{"lessonCode":"L-42"},"items":[{"q":1},2],"title":"Quiz"})");
}

QTEST_MAIN(tst_ViewState)
#include "tst_viewstate.moc"
