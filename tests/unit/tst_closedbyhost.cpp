// The host owns every window and may delete one from inside a signal or a request
// that the plugin is still handling; the plugin must not touch it afterwards.
#include "pluginfixture.h"

#include <QtTest>

// Deletes a window from inside each of six callbacks and lets the plugin finish what it was doing.
// The row's moment picks the signal or host request that triggers the deletion, and the steps that
// lead there. Request counts and the spy on page calls then show that the plugin stopped at that
// point, and a use of the dead window would tend to crash the run.
class tst_ClosedByHost : public QObject
{
    Q_OBJECT

private slots:
    void closedDuring_data();
    void closedDuring();
};

void tst_ClosedByHost::closedDuring_data()
{
    QTest::addColumn<QString>("moment");

    QTest::newRow("widgetShowed") << "widgetShowed";
    QTest::newRow("getToken of start") << "getToken of start";
    QTest::newRow("getToken of an add message") << "getToken of an add message";
    QTest::newRow("started") << "started";
    QTest::newRow("dataSended") << "dataSended";
    QTest::newRow("dataRequested") << "dataRequested";
}

void tst_ClosedByHost::closedDuring()
{
    QFETCH(QString, moment);

    PluginFixture fixture;
    TamselPlugin &plugin = fixture.plugin;
    QPointer<QWidget> window;
    // Captures window by reference, so the pointer has to be filled before the chosen moment
    // arrives; a second call would delete null, which does nothing.
    auto close = [&] { delete window.data(); };

    if (moment == "widgetShowed") {
        QObject::connect(&plugin, &IToolPlugin::widgetShowed, [&](QWidget *w) { window = w; close(); });
        plugin.start();
        // The window died before its token was asked for, so the request must not be made at all.
        QCOMPARE(fixture.host.requests.size(), 0);
    } else if (moment == "getToken of start") {
        // Start returns no window, so this handler only records it for the request that follows.
        QObject::connect(&plugin, &IToolPlugin::widgetShowed, [&](QWidget *w) { window = w; });
        fixture.host.onRequest = close;
        plugin.start();
        QCOMPARE(fixture.host.requests.size(), 1);
    } else if (moment == "getToken of an add message") {
        window = plugin.createWidget();
        fixture.host.onRequest = close;
        plugin.recvData(window, jsonObject(R"({"data":{"data":{"lessonCode":"L"}}})"));
        QCOMPARE(fixture.host.requests.size(), 1);
    } else {
        window = moment == "started" ? fixture.startTeacher() : plugin.createWidget();
        auto *view = qobject_cast<PluginWebView *>(window.data());
        QSignalSpy calls(view, &PluginWebView::sig_invoked);
        if (moment == "started") {
            QObject::connect(&plugin, &IToolPlugin::started, close);
            emit view->sig_ready(jsonObject(R"({"lessonCode":"L"})"));
        } else if (moment == "dataSended") {
            QObject::connect(&plugin, &IToolPlugin::dataSended, close);
            emit view->sig_business("onSomethingChanged", jsonObject(R"({"items":[1]})"), QString());
        } else {
            QObject::connect(&plugin, &IToolPlugin::dataRequested, close);
            emit view->sig_business("onSomethingRemoved", QJsonObject(), QString());
        }
        // The spy outlives the view, so page calls can still be counted after the deletion.
        QCOMPARE(calls.count(), 0);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
}

QTEST_MAIN(tst_ClosedByHost)
#include "tst_closedbyhost.moc"
