// Messages the host delivers to a window: add messages open the portal, changes
// reach the page at once or wait until it is ready.
#include "logcapture.h"
#include "pluginfixture.h"

#include <QtTest>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <memory>
#include <vector>

namespace {

// Builds a change message from the JSON text of an array: "[1]" gives
// {"data":{"items":[1]},"type":"change"}. QJsonObject keeps its keys sorted, so "data" comes
// before "type" in any text made from it.
QJsonObject change(const char *items)
{
    return QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", jsonArray(items)}}}};
}

} // namespace

class tst_RecvData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void notAWindow();
    void addMessage_data();
    void addMessage();
    void otherTypesIgnored_data();
    void otherTypesIgnored();
    void addWithoutUsableCode_data();
    void addWithoutUsableCode();
    void addWithoutHostChannel();
    void changeToReadyPage_data();
    void changeToReadyPage();
    void emptyChangeOnceTheTextIsForgotten_data();
    void emptyChangeOnceTheTextIsForgotten();
    void lessonStartedOverGivesItsMemoryBack();
    void changeWaitsForPage();
    void malformedChangeIgnored_data();
    void malformedChangeIgnored();
    void injectedLessonCode();
    void reloadKeepsChanges();
    void windowsReadyInTurn();
    void foreignWindowIgnored_data();
    void foreignWindowIgnored();
};

void tst_RecvData::initTestCase()
{
    // The engine-less view says once, at its first address, that it shows no page: said
    // here, it stays out of the lines the cases compare.
    PluginWebView view;
    // Any address will do, as just the first one given to a view matters. Qt Test runs
    // initTestCase before all the cases, whichever of them are selected.
    view.setUrl(QStringLiteral("https://portal.example/"));
}

void tst_RecvData::notAWindow()
{
    PluginFixture fixture;
    QWidget other;
    LogCapture log;
    fixture.plugin.recvData(&other, jsonObject(R"({"type":"add","data":{"data":{"lessonCode":"L"}}})"));
    fixture.plugin.recvData(nullptr, change("[1]"));

    // The message is logged before the window is looked at, so even a null window leaves a line.
    // The keys appear sorted, not in the order they were written in above.
    QCOMPARE(log.lines, QStringList({R"(json= {"data":{"data":{"lessonCode":"L"}},"type":"add"})",
                                     R"(json= {"data":{"items":[1]},"type":"change"})"}));
    QVERIFY(other.property("Message").isNull());
    QCOMPARE(fixture.host.requests.size(), 0);
}

void tst_RecvData::addMessage_data()
{
    QTest::addColumn<QString>("message");

    // A message with no "type" key at all is an add message. Both rows list their keys in sorted
    // order because the case compares this text directly with serialized JSON.
    QTest::newRow("without type") << R"({"data":{"data":{"lessonCode":"L-7"},"items":[1]},"x":1})";
    QTest::newRow("type add") << R"({"data":{"data":{"lessonCode":"L-7"},"items":[1]},"type":"add"})";
}

// Follows one add message through the plugin: logged, passed to the view, stored in two
// properties, then used for the token request. The two lists take snapshots during the delivery,
// since the final state alone would not show the order.
void tst_RecvData::addMessage()
{
    QFETCH(QString, message);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    PageCalls calls(view);
    QStringList received;
    QObject::connect(view, &PluginWebView::sig_received, [&](const QJsonObject &objData) {
        // The second entry is "1" while the Message property is still unset, so it tells whether
        // the plugin had already stored the message.
        received << jsonText(objData) << QString::number(view->property("Message").isNull());
    });
    QStringList atRequest;
    fixture.host.onRequest = [&] {
        // Runs inside the host request, which is the moment when the code must already be on the
        // window: the address is built from it as soon as the reply is back.
        atRequest << jsonText(view->property("Message").toJsonObject())
                  << view->property("LessonCode").toString();
    };
    LogCapture log;

    fixture.plugin.recvData(view, jsonObject(message.toUtf8().constData()));

    QCOMPARE(log.lines, QStringList{"json= " + message});
    // The view sees the message once, before the plugin stores anything.
    QCOMPARE(received, QStringList({message, "1"}));
    // The portal is opened once, inside the delivery, after both properties are stored.
    QCOMPARE(atRequest, QStringList({message, "L-7"}));
    // The whole message is kept, including "items" and the unknown key "x", because it is later
    // replayed to the page as it came.
    QCOMPARE(jsonText(view->property("Message").toJsonObject()), message);
    QCOMPARE(view->property("LessonCode").toString(), "L-7");
    QCOMPARE(view->url(), QStringLiteral("https://student.tamsel.example/quick-join/L-7?channel=quorvia"
                                         "&wexaAppId=&conferenceId=&token=&expireTime="
                                         "&user=%7B%7D&lang=&env=product"));
    // The page has not reported ready, so nothing may be called in it yet.
    QCOMPARE(calls.count(), 0);
}

void tst_RecvData::otherTypesIgnored_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("type with a capital") << R"({"data":{"data":{"lessonCode":"L"}},"type":"Add"})";
    QTest::newRow("type in capitals") << R"({"data":{"data":{"lessonCode":"L"}},"type":"ADD"})";
    QTest::newRow("change in capitals") << R"({"data":{"items":[1]},"type":"CHANGE"})";
    QTest::newRow("empty type") << R"({"data":{"data":{"lessonCode":"L"}},"type":""})";
    // A "type" of null is present, and so differs from a missing one: the message is ignored and
    // not read as an add.
    QTest::newRow("type null") << R"({"data":{"data":{"lessonCode":"L"}},"type":null})";
    QTest::newRow("type a number") << R"({"data":{"data":{"lessonCode":"L"}},"type":1})";
    // The types are matched exactly, with no change of case and no conversion, so an array that
    // holds "add" does not count either.
    QTest::newRow("type an array") << R"({"data":{"items":[1]},"type":["add"]})";
}

void tst_RecvData::otherTypesIgnored()
{
    QFETCH(QString, message);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    PageCalls calls(view);
    QSignalSpy received(view, &PluginWebView::sig_received);
    LogCapture log;

    fixture.plugin.recvData(view, jsonObject(message.toUtf8().constData()));

    QCOMPARE(log.lines, QStringList{"json= " + message});
    // The view still hears of the message once, because it is passed on before the type is
    // examined. The checks below show that the plugin itself did nothing with it.
    QCOMPARE(received.count(), 1);
    QVERIFY(view->property("Message").isNull());
    QVERIFY(view->property("LessonCode").isNull());
    QCOMPARE(pendingText(view), "absent");
    QCOMPARE(fixture.host.requests.size(), 0);
    QCOMPARE(calls.count(), 0);
}

void tst_RecvData::addWithoutUsableCode_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("lessonCode");

    // A code that is not a string is not converted, and the window keeps the code it had.
    QTest::newRow("code a number") << R"({"data":{"data":{"lessonCode":42}}})" << "old";
    // The code is read from the "data" object inside "data". One level higher it is not found.
    QTest::newRow("code directly in data") << R"({"data":{"lessonCode":"L"}})" << "old";
    QTest::newRow("nested data not an object") << R"({"data":{"data":"L"}})" << "old";
    QTest::newRow("data not an object") << R"({"data":[1]})" << "old";
    QTest::newRow("no data at all") << R"({"type":"add"})" << "old";
    // An empty string is a valid code, so unlike the rows above it replaces the old one.
    QTest::newRow("empty code") << R"({"data":{"data":{"lessonCode":""}}})" << "";
}

void tst_RecvData::addWithoutUsableCode()
{
    QFETCH(QString, message);
    QFETCH(QString, lessonCode);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    // A previous code makes the two outcomes distinguishable: kept as "old" or overwritten.
    view->setProperty("LessonCode", QStringLiteral("old"));

    fixture.plugin.recvData(view, jsonObject(message.toUtf8().constData()));

    QCOMPARE(jsonText(view->property("Message").toJsonObject()), message);
    QCOMPARE(view->property("LessonCode"), QVariant(lessonCode));
    // The portal is opened even when the message brought no usable code, with whatever code the
    // window then has.
    QCOMPARE(fixture.host.requests.size(), 1);
    // The "?" right after the code shows that the path ends there. For the empty code the address
    // continues "quick-join/?".
    QVERIFY(view->url().startsWith("https://student.tamsel.example/quick-join/" + lessonCode + "?"));
}

// The message and the code are stored without a host, but no token can be requested and so no
// address is set. The second half checks what that means for a page that is already ready.
void tst_RecvData::addWithoutHostChannel()
{
    PluginFixture fixture;
    fixture.plugin.m_pHost = nullptr;
    PluginWebView *view = fixture.createWindow();
    fixture.plugin.recvData(view, jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})"));

    QCOMPARE(view->property("LessonCode").toString(), "L");
    QVERIFY(!view->property("Message").isNull());
    QVERIFY(view->url().isEmpty());

    // No new address, so a ready page stays ready.
    emit view->sig_ready(QJsonObject());
    // With a host this second add would load a new address and make the page not ready. Here
    // nothing reloads, so waiting for another ready signal would hold back changes for good.
    fixture.plugin.recvData(view, jsonObject(R"({"data":{"data":{"lessonCode":"M"}}})"));
    // Created after the ready signal, so the replay of the first add is not in its list.
    PageCalls calls(view);
    fixture.plugin.recvData(view, change("[1]"));
    QCOMPARE(calls.all(), QStringList{R"(onSomethingChanged {"items":[1]})"});
}

void tst_RecvData::changeToReadyPage_data()
{
    QTest::addColumn<QString>("items");

    QTest::newRow("two items") << R"([{"id":2},"b"])";
    // An empty array is still a change, and a ready page is told about it.
    QTest::newRow("empty items") << "[]";
}

void tst_RecvData::changeToReadyPage()
{
    QFETCH(QString, items);

    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})"));
    emit view->sig_ready(QJsonObject());
    // Remembered so that the last check can show that a change leaves the stored add message
    // untouched. That message is what a reloaded page gets.
    const QString message = jsonText(view->property("Message").toJsonObject());
    PageCalls calls(view);

    fixture.plugin.recvData(view, change(items.toUtf8().constData()));

    QCOMPARE(calls.all(), QStringList{R"(onSomethingChanged {"items":)" + items + "}"});
    QCOMPARE(pendingText(view), "absent");
    QCOMPARE(jsonText(view->property("Message").toJsonObject()), message);
}

void tst_RecvData::emptyChangeOnceTheTextIsForgotten_data()
{
    QTest::addColumn<bool>("otherWindow");

    QTest::newRow("the same window") << false;
    QTest::newRow("another window") << true;
}

// A change's text is kept until the event loop runs; an empty change after that, built
// in code as a host builds it, is written anew and reaches the page whole.
void tst_RecvData::emptyChangeOnceTheTextIsForgotten()
{
    QFETCH(bool, otherWindow);

    PluginFixture fixture;
    const QJsonObject add = jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})");
    PluginWebView *first = fixture.openReadyStudent(add);
    PluginWebView *second = fixture.openReadyStudent(add);
    PageCalls firstCalls(first);
    PageCalls secondCalls(second);
    const QJsonObject empty{{"type", "change"}, {"data", QJsonObject{{"items", QJsonArray()}}}};

    fixture.plugin.recvData(first, empty);
    QCoreApplication::processEvents();
    fixture.plugin.recvData(otherWindow ? second : first, empty);

    const QString call = R"(onSomethingChanged {"items":[]})";
    QCOMPARE(firstCalls.all(), otherWindow ? QStringList{call} : QStringList({call, call}));
    QCOMPARE(secondCalls.all(), otherWindow ? QStringList{call} : QStringList());
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Bytes the heap has handed out and not been given back, large blocks of their own included.
static size_t heapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}
#endif

// A long lesson's changes are kept for the pages that report ready later; an add starts
// the lesson over, and what the old one held goes back to the heap.
void tst_RecvData::lessonStartedOverGivesItsMemoryBack()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    QSKIP("the heap is measured with glibc's mallinfo2, which a sanitizer's heap does not keep");
#else
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    PluginFixture fixture;
    const QJsonObject add = jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})");
    PluginWebView *view = fixture.openStudent(add);
    const QJsonObject oneItem = change("[1]");
    // A short lesson first, so that what the plugin and Qt make once is made already.
    for (int i = 0; i < 1000; ++i)
        fixture.plugin.recvData(view, oneItem);
    fixture.plugin.recvData(view, add);
    QCoreApplication::processEvents();
    const size_t before = heapInUse();
    for (int i = 0; i < 300000; ++i)
        fixture.plugin.recvData(view, oneItem);
    const size_t during = heapInUse();
    fixture.plugin.recvData(view, add);
    QCoreApplication::processEvents();
    const size_t after = heapInUse();

    // Some 2.4 MB while the lesson lasts, its texts and where each change ends.
    QVERIFY2(during > before + 2000000, qPrintable(QString::number(qint64(during - before))));
    QVERIFY2(after < before + 8192, qPrintable(QStringLiteral("%1 bytes more").arg(qint64(after - before))));
    PageCalls calls(view);
    emit view->sig_ready(QJsonObject());
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded " + jsonText(add)});
#endif
}

void tst_RecvData::changeWaitsForPage()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    PageCalls calls(view);

    // Three changes for a page that is not ready are joined into one list: [] adds nothing, [1]
    // adds 1, and [2,[3]] adds 2 and [3]. Only the outer arrays are merged, so the inner one
    // survives as an item.
    fixture.plugin.recvData(view, change("[]"));
    fixture.plugin.recvData(view, change("[1]"));
    fixture.plugin.recvData(view, change(R"([2,[3]])"));
    QCOMPARE(calls.count(), 0);
    // Waiting items are the window's lesson, not the page's own: data() leaves them out.
    QCOMPARE(pendingText(view), "absent");
    QCOMPARE(jsonText(fixture.plugin.data(view).value("items").toArray()), "[]");

    // A change that arrives before any add message waits like any other.
    emit view->sig_ready(QJsonObject());
    // The ready page first gets the add call, with an empty object because no add message came,
    // and then one call holding all the waiting items.
    QCOMPARE(calls.all(), QStringList({"onSomethingAdded {}", R"(onSomethingChanged {"items":[1,2,[3]]})"}));

    // An add message starts the lesson over: what came before it is superseded.
    PluginWebView *early = fixture.createWindow();
    PageCalls earlyCalls(early);
    // This item is discarded by the add that follows, so after the ready signal just [2] arrives.
    fixture.plugin.recvData(early, change("[1]"));
    const QString add = R"({"data":{"data":{"lessonCode":"L"}},"type":"add"})";
    fixture.plugin.recvData(early, jsonObject(add.toUtf8().constData()));
    fixture.plugin.recvData(early, change("[2]"));
    emit early->sig_ready(QJsonObject());
    QCOMPARE(earlyCalls.all(), QStringList({"onSomethingAdded " + add, R"(onSomethingChanged {"items":[2]})"}));
}

void tst_RecvData::malformedChangeIgnored_data()
{
    QTest::addColumn<QString>("message");

    // A change counts only if "items" is an array directly inside "data". Missing, null, of
    // another type or at another level, it makes the plugin drop the message and call nothing.
    QTest::newRow("no items") << R"({"type":"change","data":{}})";
    QTest::newRow("items null") << R"({"type":"change","data":{"items":null}})";
    QTest::newRow("items an object") << R"({"type":"change","data":{"items":{"0":1}}})";
    QTest::newRow("items a string") << R"({"type":"change","data":{"items":"[1]"}})";
    QTest::newRow("items one level deeper") << R"({"type":"change","data":{"data":{"items":[1]}}})";
    QTest::newRow("items at the top") << R"({"type":"change","items":[1]})";
    QTest::newRow("no data") << R"({"type":"change"})";
}

void tst_RecvData::malformedChangeIgnored()
{
    QFETCH(QString, message);

    PluginFixture fixture;
    PluginWebView *ready = fixture.createWindow();
    // The signal alone makes a window ready, even one that was never given an address.
    emit ready->sig_ready(QJsonObject());
    // Each message goes to a ready window and to one still waiting, as the plugin handles a
    // well-formed change differently for the two.
    PluginWebView *waiting = fixture.createWindow();
    PageCalls calls(ready);

    fixture.plugin.recvData(ready, jsonObject(message.toUtf8().constData()));
    fixture.plugin.recvData(waiting, jsonObject(message.toUtf8().constData()));

    QCOMPARE(calls.count(), 0);
    QCOMPARE(pendingText(ready), "absent");
    QCOMPARE(pendingText(waiting), "absent");
    // A malformed change must not be mistaken for an add message, which would be stored here.
    QVERIFY(waiting->property("Message").isNull());
}

// Lesson codes come from other participants; one that holds "/", "?", "#", "&" or "%"
// must not change the join path or the query.
void tst_RecvData::injectedLessonCode()
{
    PluginFixture fixture;
    fixture.host.reply = jsonObject(R"({"token":"real"})");
    PluginWebView *view = fixture.openStudent(
        jsonObject(R"({"data":{"data":{"lessonCode":"x/../admin?token=stolen&env=pre#"}}})"));

    // The slashes, "?", "=", "&" and "#" of the code are encoded, so the query has one token, the
    // host's "real", and one env, "product". The dots may stay, because they are part of a longer
    // segment.
    QCOMPARE(view->url(), QStringLiteral("https://student.tamsel.example/quick-join/"
                                         "x%2F..%2Fadmin%3Ftoken%3Dstolen%26env%3Dpre%23"
                                         "?channel=quorvia&wexaAppId=&conferenceId=&token=real"
                                         "&expireTime=&user=%7B%7D&lang=&env=product"));
    // The property holds the code as it was received. Encoding happens when the address is built,
    // so reopening the window does not encode it twice.
    QCOMPARE(view->property("LessonCode").toString(), "x/../admin?token=stolen&env=pre#");
}

// A second add message for a ready window reloads its page: the changes delivered
// meanwhile wait for the new page and reach it once, in order.
void tst_RecvData::reloadKeepsChanges()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(jsonObject(R"({"data":{"data":{"lessonCode":"A"}}})"));
    emit view->sig_ready(QJsonObject());
    PageCalls calls(view);

    // The page is ready at this point, so the item is delivered at once and must not be delivered
    // again after the reload.
    fixture.plugin.recvData(view, change("[1]"));
    const QString secondAdd = R"({"data":{"data":{"lessonCode":"B"},"items":[1]},"type":"add"})";
    fixture.plugin.recvData(view, jsonObject(secondAdd.toUtf8().constData()));
    QCOMPARE(fixture.host.requests.size(), 2);
    QVERIFY(view->url().contains("/quick-join/B?"));

    // The add gave the window a new address, which ended its ready state. These two changes wait
    // and later arrive together as [2,3,4].
    fixture.plugin.recvData(view, change("[2]"));
    fixture.plugin.recvData(view, change("[3,4]"));
    QCOMPARE(calls.all(), QStringList{R"(onSomethingChanged {"items":[1]})"});

    emit view->sig_ready(QJsonObject());
    // After the second ready signal the waiting list is empty and changes go straight through
    // again, so [5] comes alone.
    fixture.plugin.recvData(view, change("[5]"));
    QCOMPARE(calls.all(), QStringList({R"(onSomethingChanged {"items":[1]})",
                                       "onSomethingAdded " + secondAdd,
                                       R"(onSomethingChanged {"items":[2,3,4]})",
                                       R"(onSomethingChanged {"items":[5]})"}));
}

// Each window goes by its own readiness, whichever window reported ready last.
void tst_RecvData::windowsReadyInTurn()
{
    PluginFixture fixture;
    const QJsonObject add = jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})");
    PluginWebView *first = fixture.openStudent(add);
    PluginWebView *second = fixture.openStudent(add);
    PageCalls firstCalls(first);
    PageCalls secondCalls(second);

    emit second->sig_ready(QJsonObject());
    // The other window has just reported ready but this one has not, so the item waits here while
    // the next line's item is delivered at once.
    fixture.plugin.recvData(first, change("[1]"));
    fixture.plugin.recvData(second, change("[10]"));
    QCOMPARE(firstCalls.count(), 0);

    // The first window now gets its add message and the waiting [1], in that order.
    emit first->sig_ready(QJsonObject());
    fixture.plugin.recvData(first, change("[2]"));
    // A window made now starts not ready, and the ready ones stay ready.
    PluginWebView *third = fixture.openStudent(add);
    // Making and opening a third window must not reset the state of the first, so this item
    // arrives without delay.
    fixture.plugin.recvData(first, change("[3]"));
    fixture.plugin.recvData(third, change("[30]"));

    const QString added = "onSomethingAdded " + jsonText(add);
    QCOMPARE(firstCalls.all(), QStringList({added, R"(onSomethingChanged {"items":[1]})",
                                            R"(onSomethingChanged {"items":[2]})",
                                            R"(onSomethingChanged {"items":[3]})"}));
    QCOMPARE(secondCalls.all(), QStringList({added, R"(onSomethingChanged {"items":[10]})"}));
    // Recording can start this late because nothing is called in a page before it is ready.
    PageCalls thirdCalls(third);
    emit third->sig_ready(QJsonObject());
    QCOMPARE(thirdCalls.all(), QStringList({added, R"(onSomethingChanged {"items":[30]})"}));
}

void tst_RecvData::foreignWindowIgnored_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("message");

    // The keys are in sorted order, since the case compares the logged text with this one.
    const QString add = R"({"data":{"data":{"lessonCode":"L"}},"type":"add"})";
    const QString changed = R"({"data":{"items":[1]},"type":"change"})";
    QTest::newRow("add to the host's own view") << "host" << add;
    QTest::newRow("change to the host's own view") << "host" << changed;
    QTest::newRow("add to another plugin's view") << "other plugin" << add;
    QTest::newRow("change to another plugin's view") << "other plugin" << changed;
    // A window of the plugin's is deleted and the host's own view takes its address.
    QTest::newRow("add to the host's view where the plugin's was") << "host, after a deleted window" << add;
    QTest::newRow("change to the host's view where the plugin's was") << "host, after a deleted window" << changed;
}

namespace {

// A view of the host's at the address a deleted window of the plugin's had, as the heap
// hands a freed block of the same size out again; null if it never does.
PluginWebView *hostViewWhereTheWindowWas(TamselPlugin &plugin)
{
    QWidget *window = plugin.createWidget();
    // Kept for comparison only. After the delete it must not be used to reach the window.
    const void *address = window;
    delete window;
    // Holding on to the views that missed keeps their blocks in use, so each further attempt gets
    // a different address. Freed at once, the same wrong block could come back every time.
    std::vector<std::unique_ptr<PluginWebView>> others;
    for (int i = 0; i < 100; ++i) {
        auto view = std::make_unique<PluginWebView>(nullptr);
        if (static_cast<const void *>(view.get()) == address)
            return view.release();
        others.push_back(std::move(view));
    }
    return nullptr;
}

} // namespace

// Only windows the plugin made are its own: it requests no token for any other, gives
// it no address and calls nothing in its page.
void tst_RecvData::foreignWindowIgnored()
{
    QFETCH(QString, maker);
    QFETCH(QString, message);

    PluginFixture fixture;
    // Declared before the view it may have made, so that the view is destroyed first.
    TamselPlugin otherPlugin;
    const bool reused = maker == QLatin1String("host, after a deleted window");
    QScopedPointer<PluginWebView> view(reused ? hostViewWhereTheWindowWas(fixture.plugin)
                                              : foreignWindow(maker, otherPlugin));
    // An allocator need not hand a freed block out again, so a miss says nothing about the plugin
    // and the row is skipped, not failed.
    if (!view)
        QSKIP("the heap gave the host's view no address a deleted window had");
    view->setProperty("LessonCode", "H1");
    PageCalls calls(view.data());
    QSignalSpy received(view.data(), &PluginWebView::sig_received);
    LogCapture log;
    fixture.plugin.recvData(view.data(), jsonObject(message.toUtf8().constData()));
    // loadPortal is also called directly, because it makes its own check of the window and does
    // not rely on the one in recvData.
    fixture.plugin.loadPortal(view.data());

    // The message itself is logged first, as for any window. Each of the two calls then adds its
    // own line about the refusal.
    QCOMPARE(log.lines, QStringList({"json= " + message,
                                     "ignored a host message for a window the plugin did not create",
                                     "no portal for a window the plugin did not create"}));
    QCOMPARE(fixture.host.requests.size(), 0);
    // A window of the plugin's hears of every message, even one with an unknown type. A foreign
    // one does not, so the check of who made the window comes before the message is passed on.
    QCOMPARE(received.count(), 0);
    QCOMPARE(calls.count(), 0);
    QVERIFY(view->url().isEmpty());
    QVERIFY(view->property("Message").isNull());
    QVERIFY(view->property("EventData").isNull());
    // data() only reads the window's properties, as it does for any widget: hosts that
    // take every window's snapshot keep getting one.
    QCOMPARE(jsonText(fixture.plugin.data(view.data())), R"({"data":{"lessonCode":"H1"},"items":[],"title":""})");
}

// As the macro creates the application object, the widgets can be built inside the cases. The moc
// file follows because the test class is declared in this source file.
QTEST_MAIN(tst_RecvData)
#include "tst_recvdata.moc"
