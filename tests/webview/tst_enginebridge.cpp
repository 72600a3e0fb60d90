// The web engine view and its page: reports reach the view's signals, and the view's
// calls reach the page's functions with their text as a plain string value.
#include "enginetest.h"
#include "pageserver.h"
#include "reportlog.h"

#include <memory>

namespace {

constexpr int LoadTimeout = 15000;

QString stateWith(bool ran)
{
    return ReportLog::business(QStringLiteral("state"),
                               QJsonObject{{QStringLiteral("ran"), ran},
                                           {QStringLiteral("errors"), QJsonArray()}},
                               QString());
}

} // namespace

class tst_EngineBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportsMadeBeforeConnectingArriveInOrder();
    void pageArgumentsAreRead_data();
    void pageArgumentsAreRead();
    void invokeJSHandsOverTheText_data();
    void invokeJSHandsOverTheText();
    void callOfAMissingFunctionIsDropped_data();
    void callOfAMissingFunctionIsDropped();
    void invokeRemovedJSCallsWithoutArguments();
    void receiverMayDestroyTheView();

private:
    PageServer m_server;
    std::unique_ptr<PluginWebView> m_view;
    std::unique_ptr<ReportLog> m_log;
    QStringList m_loadReports;
};

void tst_EngineBridge::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_view = std::make_unique<PluginWebView>();
    m_log = std::make_unique<ReportLog>(m_view.get());
    m_view->setUrl(m_server.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 2, LoadTimeout);
    m_loadReports = m_log->entries;
}

void tst_EngineBridge::init()
{
    m_log->entries.clear();
}

void tst_EngineBridge::reportsMadeBeforeConnectingArriveInOrder()
{
    const QStringList expected{
        ReportLog::ready(jsonObject(R"({"page":"portal"})")),
        ReportLog::business(QStringLiteral("loaded"), jsonObject(R"({"queued":true})"),
                            QStringLiteral("before the channel")),
    };
    QCOMPARE(m_loadReports, expected);
}

void tst_EngineBridge::pageArgumentsAreRead_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");

    const QString empty = ReportLog::ready(QJsonObject());
    QTest::newRow("report as a string") << "tamsel.ready('L1')" << QStringList{empty};
    QTest::newRow("report as an array") << "tamsel.ready(['L1'])" << QStringList{empty};
    QTest::newRow("report as null") << "tamsel.ready(null)" << QStringList{empty};
    QTest::newRow("report missing") << "tamsel.ready()" << QStringList{empty};
    QTest::newRow("report with a cycle")
        << "var o = {lessonCode: 'L1'}; o.self = o; tamsel.ready(o)" << QStringList{empty};
    QTest::newRow("report whose toJSON gives a number")
        << "tamsel.ready({toJSON: function () { return 5; }})" << QStringList{empty};
    QTest::newRow("report with a function member")
        << "tamsel.ready({lessonCode: 'L1', f: function () {}})"
        << QStringList{ReportLog::ready(jsonObject(R"({"lessonCode":"L1"})"))};
    QTest::newRow("report with escapes and non-ASCII")
        << "tamsel.ready({title: 'Gr\\u00fc\\u00dfe \\u2028\\u2029 </script> \"q\" \\\\'})"
        << QStringList{ReportLog::ready(QJsonObject{
               {QStringLiteral("title"),
                QStringLiteral("Gr\u00fc\u00dfe \u2028\u2029 </script> \"q\" \\")}})};

    QTest::newRow("name as a number")
        << "tamsel.business(7, {items: [1]}, 't')"
        << QStringList{ReportLog::business(QString(), jsonObject(R"({"items":[1]})"), QStringLiteral("t"))};
    QTest::newRow("event as a string")
        << "tamsel.business('onSomethingChanged', 'items', 't')"
        << QStringList{ReportLog::business(QStringLiteral("onSomethingChanged"), QJsonObject(),
                                           QStringLiteral("t"))};
    QTest::newRow("text as an object")
        << "tamsel.business('onSomethingRemoved', {}, {a: 1})"
        << QStringList{ReportLog::business(QStringLiteral("onSomethingRemoved"), QJsonObject(), QString())};
    QTest::newRow("business without arguments")
        << "tamsel.business()" << QStringList{ReportLog::business(QString(), QJsonObject(), QString())};

    QTest::newRow("tamsel cannot be replaced")
        << "window.tamsel = null; tamsel.ready({still: 'here'})"
        << QStringList{ReportLog::ready(jsonObject(R"({"still":"here"})"))};

    // Pages may send the bridge's own event themselves: only well-formed ones count.
    const QString raw = QStringLiteral(
        "document.dispatchEvent(new CustomEvent('tamsel:report', {detail: %1}))");
    QTest::newRow("raw event that is not JSON") << raw.arg("'[\"ready\"'") << QStringList();
    QTest::newRow("raw event of an unknown kind") << raw.arg("'[\"launch\",\"{}\"]'") << QStringList();
    QTest::newRow("raw event with an object detail") << raw.arg("{a: 1}") << QStringList();
    QTest::newRow("raw event with a number for the report")
        << raw.arg("'[\"ready\",5]'") << QStringList();
    QTest::newRow("raw event whose report is not an object")
        << raw.arg("'[\"ready\",\"[1,2]\"]'") << QStringList{empty};
}

void tst_EngineBridge::pageArgumentsAreRead()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);

    // The end marker shows that everything before it has been delivered.
    QVERIFY(runInPage(*m_view, script + QStringLiteral("; tamsel.business('end', {}, '');")));
    expected.append(ReportLog::business(QStringLiteral("end"), QJsonObject(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
}

void tst_EngineBridge::invokeJSHandsOverTheText_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("compact JSON payload") << QStringLiteral(R"({"items":[{"title":"Q1","n":2}]})");
    QTest::newRow("double quotes") << QStringLiteral(R"(say "hi" and "bye")");
    QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
    QTest::newRow("backslashes") << QStringLiteral(R"(a\b\\c\n\u0041\)");
    QTest::newRow("closing script tag")
        << QStringLiteral("</script><script>window.ran = true;</script>");
    QTest::newRow("line separator") << QStringLiteral("one\u2028two");
    QTest::newRow("paragraph separator") << QStringLiteral("one\u2029two");
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe, \u4f60\u597d, \U0001F600");
    QTest::newRow("control characters") << QStringLiteral("tab\tnew\nline\r\u0001end");
    QTest::newRow("code in double quotes") << QStringLiteral(R"("); window.ran = true; (")");
    QTest::newRow("code in single quotes") << QStringLiteral("'); window.ran = true; ('");
    QTest::newRow("code in a template") << QStringLiteral("`${window.ran = true}`");
    QTest::newRow("code closing the call") << QStringLiteral("x\")}); window.ran = true; //");
    QTest::newRow("empty text") << QString();
}

void tst_EngineBridge::invokeJSHandsOverTheText()
{
    QFETCH(QString, text);
    QSignalSpy invoked(m_view.get(), &PluginWebView::sig_invoked);

    m_view->invokeJS(QStringLiteral("onSomethingAdded"), text);
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    const QStringList expected{
        ReportLog::business(QStringLiteral("added"), QJsonObject(), text),
        stateWith(false),
    };
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
    const QList<QList<QVariant>> calls{{QStringLiteral("onSomethingAdded"), text},
                                       {QStringLiteral("reportState"), QString()}};
    QCOMPARE(QList<QList<QVariant>>(invoked), calls);
}

void tst_EngineBridge::callOfAMissingFunctionIsDropped_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("name the page does not define") << QStringLiteral("noSuchFunction");
    QTest::newRow("name of a number") << QStringLiteral("notAFunction");
    QTest::newRow("name of an object") << QStringLiteral("tamsel");
    QTest::newRow("empty name") << QString();
    QTest::newRow("name with code in it") << QStringLiteral("x'); window.ran = true; ('");
}

void tst_EngineBridge::callOfAMissingFunctionIsDropped()
{
    QFETCH(QString, name);

    m_view->invokeJS(name, QStringLiteral("{}"));
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    // The page's state arrives alone: no report, no error, nothing ran.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{stateWith(false)});
}

void tst_EngineBridge::invokeRemovedJSCallsWithoutArguments()
{
    QSignalSpy invoked(m_view.get(), &PluginWebView::sig_invoked);

    m_view->invokeRemovedJS();

    const QString expected = ReportLog::business(QStringLiteral("removed"),
                                                 jsonObject(R"({"arguments":0})"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{expected});
    const QList<QList<QVariant>> calls{{QStringLiteral("onSomethingRemoved"), QString()}};
    QCOMPARE(QList<QList<QVariant>>(invoked), calls);
}

void tst_EngineBridge::receiverMayDestroyTheView()
{
    QPointer<PluginWebView> view = new PluginWebView;
    connect(view.data(), &PluginWebView::sig_ready, view.data(), [&view] { delete view.data(); });
    view->setUrl(m_server.url(QStringLiteral("/portal.html")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), LoadTimeout);

    // The reports still on their way go with the view; other views carry on.
    m_view->invokeJS(QStringLiteral("reportState"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries, QStringList{stateWith(false)}, LoadTimeout);
}

TAMSEL_ENGINE_TEST_MAIN(tst_EngineBridge)
#include "tst_enginebridge.moc"
