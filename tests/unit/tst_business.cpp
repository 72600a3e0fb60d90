// Page business events: changes leave as snapshots, a page that ends closes its window.
#include "logcapture.h"
#include "pluginfixture.h"

#include <QtTest>

// Emits sig_business on a plugin window, as a page would, and checks what the plugin does with
// each event name. A change must leave through dataSended as one snapshot, built from the window's
// LessonCode and EventData properties, the plugin's title and the event's items. A removal must
// leave through dataRequested and delete the window later. Other names must change nothing but the
// log. The plugin answers within the emit, so results are read right after it; only deletion waits
// for the event loop.
class tst_Business : public QObject
{
    Q_OBJECT

private slots:
    void change_data();
    void change();
    void pendingHeldDuringSignal();
    void otherNamesIgnored_data();
    void otherNamesIgnored();
    void unknownNameSaidOnce();
    void removed();
    void removedTwice();
};

// The expected snapshots have their keys in alphabetical order, as QJsonObject keeps them,
// whatever order they were filled in.
void tst_Business::change_data()
{
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("snapshot");

    QTest::newRow("two items, nothing pending")
        << "" << R"({"items":[{"id":1},{"id":2}]})"
        << R"({"data":{"lessonCode":"L9"},"items":[{"id":1},{"id":2}],"title":"Quiz"})";
    // Pending items come before the event's own: ["early"] and [1,2] give ["early",1,2].
    QTest::newRow("pending item goes first")
        << R"(["early"])" << R"({"items":[1,2]})"
        << R"({"data":{"lessonCode":"L9"},"items":["early",1,2],"title":"Quiz"})";
    QTest::newRow("no items key") << R"(["early"])" << R"({"other":[1]})"
                                  << R"({"data":{"lessonCode":"L9"},"items":["early"],"title":"Quiz"})";
    // An items value that is not an array counts as empty, as does the string below: the snapshot
    // still goes out, with [].
    QTest::newRow("items an object, nothing pending")
        << "" << R"({"items":{"a":1}})" << R"({"data":{"lessonCode":"L9"},"items":[],"title":"Quiz"})";
    QTest::newRow("items a string") << "" << R"({"items":"1,2"})"
                                    << R"({"data":{"lessonCode":"L9"},"items":[],"title":"Quiz"})";
    // Joining must not flatten: two elements go in, [1,2] and 3, and two come out.
    QTest::newRow("nested array stays one element")
        << "" << R"({"items":[[1,2],3]})" << R"({"data":{"lessonCode":"L9"},"items":[[1,2],3],"title":"Quiz"})";
}

void tst_Business::change()
{
    QFETCH(QString, pending);
    QFETCH(QString, event);
    QFETCH(QString, snapshot);

    PluginFixture fixture;
    fixture.plugin.m_strTitle = QStringLiteral("Quiz");
    PluginWebView *view = fixture.createWindow();
    // Set by hand, so that the snapshot has a lesson code without an add message or a ready
    // report.
    view->setProperty("LessonCode", QStringLiteral("L9"));
    // An empty column leaves EventData unset, which is not the same as setting an empty array.
    if (!pending.isEmpty())
        view->setProperty("EventData", jsonArray(pending.toUtf8().constData()));
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    QSignalSpy requested(&fixture.plugin, &IToolPlugin::dataRequested);
    PageCalls calls(view);

    emit view->sig_business("onSomethingChanged", jsonObject(event.toUtf8().constData()), "ignored");

    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).value<QWidget *>(), view);
    QCOMPARE(jsonText(sent.at(0).at(1).toJsonObject()), snapshot);
    // Sending uses the pending items up; left in place, they would go out again with the next
    // change.
    QCOMPARE(pendingText(view), "absent");
    QCOMPARE(requested.count(), 0);
    QCOMPARE(calls.count(), 0);
}

void tst_Business::pendingHeldDuringSignal()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.startTeacher();
    QString during;
    // The slot runs inside the emit, so it sees the property as the plugin holds it at that
    // moment.
    QObject::connect(&fixture.plugin, &IToolPlugin::dataSended,
                     [&](QWidget *window, const QJsonObject &) { during = pendingText(window); });

    emit view->sig_business("onSomethingChanged", jsonObject(R"({"items":[]})"), QString());
    // "[]" is an array that is set but empty, "absent" is no value at all: the items are on the
    // window during the signal and cleared only after it.
    QCOMPARE(during, "[]");
    QCOMPARE(pendingText(view), "absent");
}

void tst_Business::otherNamesIgnored_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("change with a capital") << "OnSomethingChanged";
    QTest::newRow("change in lower case") << "onsomethingchanged";
    QTest::newRow("removal with a capital") << "OnSomethingRemoved";
    QTest::newRow("removal in lower case") << "onsomethingremoved";
    QTest::newRow("the page call name") << "onSomethingAdded";
    QTest::newRow("empty name") << "";
}

void tst_Business::otherNamesIgnored()
{
    QFETCH(QString, name);

    PluginFixture fixture;
    QPointer<PluginWebView> view = fixture.createWindow();
    view->setProperty("EventData", jsonArray("[1]"));
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    QSignalSpy requested(&fixture.plugin, &IToolPlugin::dataRequested);
    LogCapture log;

    emit view->sig_business(name, jsonObject(R"({"items":[2]})"), QString());
    // Carries out any deletion the handler may have put off; without this, the check that the view
    // survives would pass even for a window due to be deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A misspelt name is said, not silently dropped.
    QCOMPARE(log.lines, QStringList{QStringLiteral("ignored a business event of unknown name \"%1\": the names are "
                                                   "onSomethingChanged and onSomethingRemoved").arg(name)});
    QVERIFY(view);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(requested.count(), 0);
    QCOMPARE(pendingText(view), "[1]");
}

// A page that repeats a wrong name, from any of the plugin's windows, gives one line for
// it; another name gets a line of its own.
void tst_Business::unknownNameSaidOnce()
{
    PluginFixture fixture;
    PluginWebView *first = fixture.createWindow();
    PluginWebView *second = fixture.createWindow();
    LogCapture log;
    // Six events from two windows must give one line, so what was already said has to be
    // remembered across windows.
    for (int i = 0; i < 3; ++i) {
        emit first->sig_business("onSomethingChange", QJsonObject(), QString());
        emit second->sig_business("onSomethingChange", QJsonObject(), QString());
    }
    emit second->sig_business("onSomethingRemove", QJsonObject(), QString());

    const QString line = QStringLiteral("ignored a business event of unknown name \"%1\": the names are "
                                        "onSomethingChanged and onSomethingRemoved");
    QCOMPARE(log.lines, QStringList({line.arg("onSomethingChange"), line.arg("onSomethingRemove")}));
}

void tst_Business::removed()
{
    PluginFixture fixture;
    QPointer<PluginWebView> view = fixture.createWindow();
    view->setProperty("EventData", jsonArray("[1]"));
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    bool aliveDuringSignal = false;
    QList<QString> requests;
    QObject::connect(&fixture.plugin, &IToolPlugin::dataRequested,
                     [&](QWidget *window, const QJsonObject &objData) {
                         aliveDuringSignal = !view.isNull() && window == view;
                         requests << jsonText(objData);
                     });

    emit view->sig_business("onSomethingRemoved", jsonObject(R"({"items":[2]})"), "any text");

    // The request carries the type alone: neither the event's items nor its text is passed on.
    QCOMPARE(requests, QList<QString>{R"({"type":"onSomethingRemoved"})"});
    QVERIFY(aliveDuringSignal);
    QCOMPARE(sent.count(), 0);
    // Deleted on a later turn of the event loop, not inside the handler.
    QVERIFY(view);
    QCOMPARE(pendingText(view), "[1]");
    QTRY_VERIFY(view.isNull());
}

void tst_Business::removedTwice()
{
    PluginFixture fixture;
    QPointer<PluginWebView> view = fixture.createWindow();
    QSignalSpy requested(&fixture.plugin, &IToolPlugin::dataRequested);
    QSignalSpy destroyed(view.data(), &QObject::destroyed);

    emit view->sig_business("onSomethingRemoved", QJsonObject(), QString());
    emit view->sig_business("onSomethingRemoved", QJsonObject(), QString());
    // The window outlives the first event, so the second is reported as well.
    QCOMPARE(requested.count(), 2);
    QTRY_VERIFY(view.isNull());
    // Deletion asked for twice still destroys the window once.
    QCOMPARE(destroyed.count(), 1);
}

QTEST_MAIN(tst_Business)
#include "tst_business.moc"
