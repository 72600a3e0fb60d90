// Window creation and closing, and the operations that do nothing.
#include "logcapture.h"
#include "pluginfixture.h"
#include "portalbases.h"

#include <QCoreApplication>
#include <QtTest>

// Drives the plugin through the calls a host makes and the signals a window emits, and reads the
// outcome from the page calls, the host's signals and requests, and the log. Each test has its own
// PluginFixture, so windows and readiness do not carry over between tests. Recorders are set up
// before the step they watch, and their totals are compared after it, so an extra call fails as a
// missing one does.
class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void createWidget();
    void closeWidget();
    void closeWidgetIgnoresForeignWindow_data();
    void closeWidgetIgnoresForeignWindow();
    void idleOperationsChangeNothing();
};

void tst_Lifecycle::createWidget()
{
    PluginFixture fixture;
    QWidget *window = fixture.plugin.createWidget();
    // The window has no parent to delete it, so the test owns it. Declared after the fixture, it
    // is destroyed before the plugin.
    QScopedPointer<QWidget> owner(window);

    auto *view = qobject_cast<PluginWebView *>(window);
    QVERIFY(view);
    QCOMPARE(window->parent(), nullptr);
    QCOMPARE(view->m_pHost, static_cast<IToolHost *>(&fixture.host));
    QVERIFY(view->url().isEmpty());
    QCOMPARE(fixture.host.requests.size(), 0);

    // Wired to both page handlers: a ready report and a change event each reach the host.
    PageCalls calls(view);
    // The spy is in place before both signals, so its total of one also covers the ready report.
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    emit view->sig_ready(QJsonObject());
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded {}"});
    emit view->sig_business("onSomethingChanged", QJsonObject(), QString());
    QCOMPARE(sent.count(), 1);

    // A later window starts again as a student window whose page has not reported ready:
    // a change waits for it.
    QScopedPointer<QWidget> next(fixture.plugin.createWidget());
    auto *nextView = qobject_cast<PluginWebView *>(next.data());
    PageCalls nextCalls(nextView);
    fixture.plugin.recvData(next.data(), jsonObject(R"({"type":"change","data":{"items":[1]}})"));
    QCOMPARE(nextCalls.count(), 0);
    // The ready report releases the held change, which must follow onSomethingAdded with its items
    // intact.
    emit nextView->sig_ready(QJsonObject());
    QCOMPARE(nextCalls.all(), QStringList({"onSomethingAdded {}", R"(onSomethingChanged {"items":[1]})"}));
}

void tst_Lifecycle::closeWidget()
{
    PluginFixture fixture;
    // QPointer turns null when the view is destroyed, so a deletion can be detected without
    // touching freed memory.
    QPointer<PluginWebView> view = fixture.createWindow();
    view->show();
    PageCalls calls(view);

    fixture.plugin.closeWidget(view);
    QCOMPARE(calls.all(), QStringList{"onSomethingRemoved "});
    // Closing is the host's affair: the window is neither hidden nor deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Pending deleteLater calls have just been run; without that, a deletion merely scheduled
    // would go unnoticed here.
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(calls.count(), 1);

    // Neither a plain QWidget nor null is a window of the plugin, and neither may cause a second
    // call to the page already closed.
    QWidget other;
    fixture.plugin.closeWidget(&other);
    fixture.plugin.closeWidget(nullptr);
    QCOMPARE(calls.count(), 1);
}

void tst_Lifecycle::closeWidgetIgnoresForeignWindow_data()
{
    QTest::addColumn<QString>("maker");

    QTest::newRow("the host's own view") << "host";
    QTest::newRow("another plugin's view") << "other plugin";
}

void tst_Lifecycle::closeWidgetIgnoresForeignWindow()
{
    QFETCH(QString, maker);

    PluginFixture fixture;
    TamselPlugin otherPlugin;
    // The view has the same class as the plugin's own windows, so its type alone cannot tell them
    // apart. It is declared after otherPlugin and so destroyed before it.
    QScopedPointer<PluginWebView> view(foreignWindow(maker, otherPlugin));
    PageCalls calls(view.data());
    LogCapture log;
    fixture.plugin.closeWidget(view.data());

    QCOMPARE(calls.count(), 0);
    QCOMPARE(log.lines, QStringList{"closeWidget ignored for a window the plugin did not create"});
    // The window's own plugin still closes it.
    if (maker == QLatin1String("other plugin")) {
        otherPlugin.closeWidget(view.data());
        QCOMPARE(calls.all(), QStringList{"onSomethingRemoved "});
    }
}

void tst_Lifecycle::idleOperationsChangeNothing()
{
    PluginFixture fixture;
    TamselPlugin &plugin = fixture.plugin;
    // Values unlike the usual defaults make a reset visible: clearing m_fLeft, for example, would
    // turn 1 into 0.
    plugin.m_strTitle = QStringLiteral("Quiz");
    plugin.m_strLayer = QStringLiteral("board");
    plugin.m_fLeft = 1;
    plugin.m_fMaxHeight = 2;
    plugin.m_nZOrder = 3;
    PluginWebView *view = fixture.startTeacher();
    const QStringList bases = portalBases(plugin);

    // Everything the host and the windows can see of the plugin.
    auto state = [&] {
        QStringList seen{jsonText(plugin.data(view)), view->url()};
        for (const QByteArray &name : view->dynamicPropertyNames())
            seen << QString::fromLatin1(name) + '=' + view->property(name).toString();
        // Copies the raw bytes from m_nHostReserved1 up to, but not including, m_strLayer. This
        // depends on m_nHostReserved1 being declared first: a negative length would make
        // QByteArray read up to a zero byte instead.
        const QByteArray members(reinterpret_cast<const char *>(&plugin.m_nHostReserved1),
                                 reinterpret_cast<const char *>(&plugin.m_strLayer)
                                     - reinterpret_cast<const char *>(&plugin.m_nHostReserved1));
        seen << QString::fromLatin1(members.toHex()) << plugin.m_strLayer << plugin.m_strTitle
             << QString::number(quintptr(plugin.m_pHost));
        return seen;
    };
    const QStringList before = state();
    // QSignalSpy cannot be copied, so the list holds shared pointers.
    QList<QSharedPointer<QSignalSpy>> spies;
    const QMetaObject &meta = IToolPlugin::staticMetaObject;
    // Starting at methodOffset leaves out what QObject declares. The spies come after
    // startTeacher, so signals from starting up are not counted.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        spies << QSharedPointer<QSignalSpy>::create(&plugin, meta.method(i));

    plugin.unInit();
    plugin.stop();
    plugin.setLocale(QLocale(QLocale::German));

    QCOMPARE(state(), before);
    QCOMPARE(portalBases(plugin), bases);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
}

// These tests create widgets, which need the application object this macro sets up.
QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"

