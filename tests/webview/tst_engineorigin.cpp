// The view answers the portal alone: documents and frames of another origin are
// neither heard nor called, and what is dropped leaves no trace of its content.
#include "enginetest.h"
#include "logcapture.h"
#include "pageserver.h"
#include "reportlog.h"

namespace {

constexpr int LoadTimeout = 15000;
const QString DroppedReport = QStringLiteral("PluginWebView: dropped a page report from another origin");
const QString DroppedCall = QStringLiteral("PluginWebView: dropped a page call to another origin");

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
    void reportsFromAFrame_data();
    void reportsFromAFrame();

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
    QTRY_COMPARE_WITH_TIMEOUT(droppedLines(watched.log.lines), QStringList({DroppedReport, DroppedReport}),
                              LoadTimeout);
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

    const QStringList expected{DroppedReport, DroppedReport, DroppedCall, DroppedCall};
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
    const QStringList expected{DroppedReport, DroppedReport, DroppedReport, DroppedCall};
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

TAMSEL_ENGINE_TEST_MAIN(tst_EngineOrigin)
#include "tst_engineorigin.moc"
