// The view answers the portal alone: documents and frames of another origin are
// neither heard nor called, and what is dropped leaves no trace of its content.
#include "enginetest.h"
#include "fakehost.h"
#include "itoolplugin.h"
#include "logcapture.h"
#include "pageserver.h"
#include "reportlog.h"

#include <QPluginLoader>
#include <QTemporaryDir>

namespace {

constexpr int LoadTimeout = 15000;
const QString NotReadyCall = QStringLiteral("PluginWebView: dropped a page call, no document has reported ready");

// The lines name the origin that was not served, and nothing of its address beyond it.
QString droppedReport(const PageServer &server)
{
    return QStringLiteral("PluginWebView: dropped a page report from another origin: ") + server.origin();
}

QString droppedCall(const PageServer &server)
{
    return QStringLiteral("PluginWebView: dropped a page call to another origin: ") + server.origin();
}

QStringList droppedLines(const QStringList &lines)
{
    return linesStartingWith(lines, QStringLiteral("PluginWebView: dropped"));
}

// A view with all it reports and all that is logged meanwhile.
struct WatchedView
{
    LogCapture log;
    PluginWebView view;
    ReportLog reports{&view};
};

// What portal.html reports as it loads.
QStringList portalLoadReports()
{
    return {
        ReportLog::ready(jsonObject(R"({"page":"portal"})")),
        ReportLog::business(QStringLiteral("loaded"), jsonObject(R"({"queued":true})"),
                            QStringLiteral("before the channel")),
    };
}

} // namespace

class tst_EngineOrigin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void documentOfAnotherOriginIsNeitherHeardNorCalled();
    void leavingDocumentIsNotHeardWhileThePortalLoads();
    void addressGivenToTheViewDecides();
    void allowedOriginIsServed_data();
    void allowedOriginIsServed();
    void reportsFromAFrame_data();
    void reportsFromAFrame();
    void portalDocumentReportingAfterTheViewLeftIsDropped_data();
    void portalDocumentReportingAfterTheViewLeftIsDropped();

private:
    // Shows the portal, then lets the page itself move on to the other origin's site.
    void showPortalThenLeave(WatchedView &watched);

    PageServer m_portal;
    PageServer m_other;
};

void tst_EngineOrigin::initTestCase()
{
    QVERIFY(m_portal.isListening());
    QVERIFY(m_other.isListening());
}

void tst_EngineOrigin::cleanup()
{
    // A case that failed half-way must not leave the portal's answers held back.
    m_portal.release();
}

void tst_EngineOrigin::showPortalThenLeave(WatchedView &watched)
{
    PluginWebView &view = watched.view;
    view.setUrl(m_portal.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries, portalLoadReports(), LoadTimeout);

    // The other site's page reports just as the portal does, and both are dropped.
    const QUrl elsewhere = m_other.url(QStringLiteral("/portal.html"));
    QVERIFY(runInPage(view, QStringLiteral("location.href = '%1';").arg(elsewhere.toString())));
    QTRY_COMPARE_WITH_TIMEOUT(droppedLines(watched.log.lines),
                              QStringList({droppedReport(m_other), droppedReport(m_other)}), LoadTimeout);
    QCOMPARE(shownUrl(view), elsewhere);
    QCOMPARE(watched.reports.entries, portalLoadReports());
}

void tst_EngineOrigin::documentOfAnotherOriginIsNeitherHeardNorCalled()
{
    WatchedView watched;
    showPortalThenLeave(watched);
    if (QTest::currentTestFailed())
        return;
    PluginWebView &view = watched.view;

    view.invokeJS(QStringLiteral("onSomethingAdded"), QStringLiteral("{\"lessonCode\":\"secret\"}"));
    view.invokeRemovedJS();

    const QStringList expected{droppedReport(m_other), droppedReport(m_other), droppedCall(m_other),
                               droppedCall(m_other)};
    QCOMPARE(droppedLines(watched.log.lines), expected);
    QCOMPARE(watched.reports.entries, portalLoadReports());
}

void tst_EngineOrigin::leavingDocumentIsNotHeardWhileThePortalLoads()
{
    WatchedView watched;
    showPortalThenLeave(watched);
    if (QTest::currentTestFailed())
        return;
    PluginWebView &view = watched.view;

    // The view is sent back to the portal, whose answer is held back: until it comes,
    // the other site's document is still the one shown.
    m_portal.hold();
    view.setUrl(m_portal.url(QStringLiteral("/portal.html?again")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.heldCount() > 0, LoadTimeout);

    QVERIFY(runInPage(view, QStringLiteral("tamsel.ready({page: 'portal'});")));
    QTRY_COMPARE_WITH_TIMEOUT(droppedLines(watched.log.lines).size(), 3, LoadTimeout);
    view.invokeJS(QStringLiteral("onSomethingAdded"), QStringLiteral("{\"lessonCode\":\"secret\"}"));
    QTRY_COMPARE_WITH_TIMEOUT(droppedLines(watched.log.lines).size(), 4, LoadTimeout);

    m_portal.release();
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries.size(), 4, LoadTimeout);
    QCOMPARE(watched.reports.entries, portalLoadReports() + portalLoadReports());
    // The address given names the portal again, and no document of it has reported ready.
    const QStringList expected{droppedReport(m_other), droppedReport(m_other), droppedReport(m_other),
                               NotReadyCall};
    QCOMPARE(droppedLines(watched.log.lines), expected);
}

void tst_EngineOrigin::addressGivenToTheViewDecides()
{
    WatchedView watched;
    PluginWebView &view = watched.view;
    view.setUrl(m_portal.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries, portalLoadReports(), LoadTimeout);

    watched.reports.entries.clear();
    view.setUrl(m_other.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries, portalLoadReports(), LoadTimeout);
    QCOMPARE(droppedLines(watched.log.lines), QStringList());
}

void tst_EngineOrigin::allowedOriginIsServed_data()
{
    QTest::addColumn<QVariant>("allowed");
    QTest::addColumn<bool>("served");

    // The plugin hands over the origins as one space-separated text; a list reads the same.
    QTest::newRow("listed in a text") << QVariant(QStringLiteral("https://other.example %1")) << true;
    QTest::newRow("listed in a list") << QVariant(QStringList{QStringLiteral("%1")}) << true;
    QTest::newRow("another origin listed") << QVariant(QStringLiteral("http://127.0.0.1:1")) << false;
    QTest::newRow("none listed") << QVariant() << false;
}

void tst_EngineOrigin::allowedOriginIsServed()
{
    QFETCH(QVariant, allowed);
    QFETCH(bool, served);

    WatchedView watched;
    PluginWebView &view = watched.view;
    if (allowed.type() == QVariant::String)
        allowed = allowed.toString().arg(m_other.origin());
    else if (allowed.type() == QVariant::StringList)
        allowed = QStringList{allowed.toStringList().constFirst().arg(m_other.origin())};
    view.setProperty("tamsel:allowedOrigins", allowed);
    view.setUrl(m_portal.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries, portalLoadReports(), LoadTimeout);

    // The portal moves on to the other origin by itself, as a sign-in round trip does.
    QVERIFY(runInPage(view, QStringLiteral("location.href = '%1';").arg(m_other.url(QStringLiteral("/portal.html")).toString())));
    if (served) {
        QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries, portalLoadReports() + portalLoadReports(), LoadTimeout);
        QCOMPARE(droppedLines(watched.log.lines), QStringList());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(droppedLines(watched.log.lines),
                                  QStringList({droppedReport(m_other), droppedReport(m_other)}), LoadTimeout);
        QCOMPARE(watched.reports.entries, portalLoadReports());
    }
}

void tst_EngineOrigin::reportsFromAFrame_data()
{
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<QJsonObject>("found");
    QTest::addColumn<bool>("innerReportArrives");

    // Neither frame has the channel or a `tamsel` of its own; a frame of the portal
    // reaches the portal's through window.top, a frame of another origin cannot.
    QTest::newRow("frame of the portal's origin")
        << true << jsonObject(R"({"qt":"undefined","tamsel":"undefined","top":"reached"})") << true;
    QTest::newRow("frame of another origin")
        << false << jsonObject(R"({"qt":"undefined","tamsel":"undefined","top":"blocked"})") << false;
}

void tst_EngineOrigin::reportsFromAFrame()
{
    QFETCH(bool, sameOrigin);
    QFETCH(QJsonObject, found);
    QFETCH(bool, innerReportArrives);

    const PageServer &innerServer = sameOrigin ? m_portal : m_other;
    QUrl address = m_portal.url(QStringLiteral("/frame.html"));
    address.setQuery(QStringLiteral("inner=") + innerServer.url(QStringLiteral("/inner.html")).toString());

    WatchedView watched;
    watched.view.setUrl(address.toString());

    QStringList expected{ReportLog::ready(jsonObject(R"({"page":"frame"})"))};
    if (innerReportArrives)
        expected.append(ReportLog::ready(jsonObject(R"({"page":"inner"})")));
    expected.append(ReportLog::business(QStringLiteral("probe"), found, innerServer.origin()));

    // The probe is the inner page's last word: whatever it got through came before.
    QTRY_COMPARE_WITH_TIMEOUT(watched.reports.entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(watched.reports.entries, expected);
}

void tst_EngineOrigin::portalDocumentReportingAfterTheViewLeftIsDropped_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("signal");

    QTest::newRow("ready") << "tamsel.ready({lessonCode: 'L1'});" << SIGNAL(started(QWidget *));
    QTest::newRow("business")
        << "tamsel.business('onSomethingChanged', {items: [1]}, '');" << SIGNAL(dataSended(QWidget *, QJsonObject));
}

// The plugin's teacher window on the portal; the page itself starts to leave for another
// origin, whose answer is held back. The portal's document is still there and reports,
// from the portal's own origin: the view has moved on, so it is not heard, and the host
// hears of nothing.
void tst_EngineOrigin::portalDocumentReportingAfterTheViewLeftIsDropped()
{
    QFETCH(QString, report);
    QFETCH(QString, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("MeetConfig.ini"));
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QString base = m_portal.url(QStringLiteral("/quiet.html")).toString();
    file.write(QStringLiteral("[Tamsel]\nTeacherProUrl=%1\nTeacherPreUrl=%1\n").arg(base).toUtf8());
    file.close();
    qputenv("TAMSEL_MEETCONFIG", settings.toLocal8Bit());
    const auto settingsGone = qScopeGuard([] { qunsetenv("TAMSEL_MEETCONFIG"); });

    QPluginLoader loader(QStringLiteral(TAMSEL_MODULE));
    auto *plugin = qobject_cast<IToolPlugin *>(loader.instance());
    QVERIFY2(plugin, qPrintable(loader.errorString()));
    FakeHost host;
    host.reply = QJsonObject{{QStringLiteral("token"), QStringLiteral("tk")}};
    plugin->m_pHost = &host;
    QVERIFY(plugin->init());

    LogCapture log;
    QSignalSpy shown(plugin, &IToolPlugin::widgetShowed);
    QSignalSpy heard(plugin, qPrintable(signal));
    plugin->start();
    std::unique_ptr<QWidget> window(shown.value(0).value(0).value<QWidget *>());
    auto *view = qobject_cast<PluginWebView *>(window.get());
    QVERIFY(view);
    ReportLog reports(view);
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 1, LoadTimeout);

    // The engine inside is sent elsewhere directly: its address names the other origin
    // at once, while the portal's document stays until the answer comes.
    m_other.hold();
    const QUrl elsewhere = m_other.url(QStringLiteral("/quiet.html"));
    view->findChild<QWebEngineView *>()->setUrl(elsewhere);
    QTRY_VERIFY_WITH_TIMEOUT(m_other.heldCount() > 0, LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(shownUrl(*view), elsewhere, LoadTimeout);

    QVERIFY(runInPage(*view, report));
    QTRY_VERIFY_WITH_TIMEOUT(!droppedLines(log.lines).isEmpty() || heard.count() > 0, LoadTimeout);
    m_other.release();
    QCOMPARE(heard.count(), 0);
    QCOMPARE(reports.entries.size(), 1);
    QCOMPARE(droppedLines(log.lines), QStringList{droppedReport(m_other)});
}

TAMSEL_ENGINE_TEST_MAIN(tst_EngineOrigin)
#include "tst_engineorigin.moc"
