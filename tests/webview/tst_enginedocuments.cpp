// Each document of a view on its own: calls reach only the one that reported ready,
// and nothing of the address's token leaves the portal's origin or reaches the log.
#include "enginetest.h"
#include "logcapture.h"
#include "pageserver.h"
#include "reportlog.h"
#include "secretforms.h"

#include <QLoggingCategory>

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

constexpr int LoadTimeout = 15000;
// Percent-encoded in the address; the log hides it in every form. Its characters make
// each form differ.
const QString Token = QStringLiteral("se+cret \"q\\ \u00fc\u20ac!");
const QString EncodedToken = QString::fromLatin1(QUrl::toPercentEncoding(Token));

QString reported(const QString &name, const QString &text = QString())
{
    const QJsonObject event = text.isNull() ? QJsonObject() : QJsonObject{{QStringLiteral("text"), text}};
    return ReportLog::business(name, event, QString());
}

QStringList consoleLines(const QStringList &lines)
{
    return linesStartingWith(lines, QStringLiteral("PluginWebView: page console"));
}

} // namespace

class tst_EngineDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void callsReachOnlyTheDocumentThatReportedReady();
    void tokenStaysInThePortalsOrigin();
    void secureToPlainCarriesNoReferrer();
    void formsThePageWritesAreHidden();
    void failedLoadShowsNoQuery();
    void viewLinesNameTheView();

private:
    PageServer m_portal;
    PageServer m_other;
};

void tst_EngineDocuments::initTestCase()
{
    QVERIFY(m_portal.isListening());
    QVERIFY(m_other.isListening());
}

void tst_EngineDocuments::callsReachOnlyTheDocumentThatReportedReady()
{
    LogCapture log;
    PluginWebView view;
    ReportLog reports(&view);
    // As the plugin does: the answer to a ready report is made inside the signal.
    connect(&view, &PluginWebView::sig_ready, &view, [&view] {
        view.invokeJS(QStringLiteral("onSomethingAdded"), QStringLiteral("answer"));
    });
    view.setUrl(m_portal.url(QStringLiteral("/quiet.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries, QStringList{reported(QStringLiteral("loaded"))}, LoadTimeout);

    // Before its ready report the document takes nothing; then the answer, then later calls.
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("early"));
    QVERIFY(runInPage(view, QStringLiteral("tamsel.ready({});")));
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 3, LoadTimeout);
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("after"));
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 4, LoadTimeout);

    // The page reloads itself: the new document is not the one that reported ready.
    m_portal.hold();
    QVERIFY(runInPage(view, QStringLiteral("location.reload();")));
    QTRY_VERIFY_WITH_TIMEOUT(m_portal.heldCount() > 0, LoadTimeout);
    m_portal.release();
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 5, LoadTimeout);
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("for the old document"));
    QVERIFY(runInPage(view, QStringLiteral("tamsel.ready({});")));
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 7, LoadTimeout);
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("for the new one"));

    const QStringList expected{
        reported(QStringLiteral("loaded")),
        ReportLog::ready(QJsonObject()),
        reported(QStringLiteral("added"), QStringLiteral("answer")),
        reported(QStringLiteral("changed"), QStringLiteral("after")),
        reported(QStringLiteral("loaded")),
        ReportLog::ready(QJsonObject()),
        reported(QStringLiteral("added"), QStringLiteral("answer")),
        reported(QStringLiteral("changed"), QStringLiteral("for the new one")),
    };
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(reports.entries, expected);
    QCOMPARE(linesStartingWith(log.lines, QStringLiteral("PluginWebView: dropped")),
             QStringList{QStringLiteral("PluginWebView: dropped a page call, no document has reported ready")});
}

void tst_EngineDocuments::tokenStaysInThePortalsOrigin()
{
    // The engine's own lines of what crosses the channel are on, as a host may turn them on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine.webchanneltransport.debug=true"));
    const auto rulesOff = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    LogCapture log;
    PluginWebView view;
    QUrl address = m_portal.url(QStringLiteral("/referrer.html"));
    address.setQuery(QStringLiteral("token=%1&other=%2").arg(EncodedToken, m_other.origin()));
    view.setUrl(address.toString(QUrl::FullyEncoded));

    // The frame of the other origin, its request and the images' and the fetch's carry the
    // portal's origin alone, those the page asked to carry its whole address included.
    const QString referrer = m_portal.origin() + QLatin1Char('/');
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(view, QStringLiteral("window.frameReferrer")),
                              QStringLiteral("\"%1\"").arg(referrer), LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_other.referrers.size(), 4, LoadTimeout);
    QStringList requests = m_other.referrers;
    requests.sort();
    QCOMPARE(requests, QStringList({"/fetched-unsafe.html " + referrer, "/pixel-unsafe.png " + referrer,
                                    "/pixel.png " + referrer, "/referrer-frame.html " + referrer}));

    // The console's source is the document's address without its query.
    const QString source = QStringLiteral("PluginWebView: page console (%1:").arg(address.adjusted(QUrl::RemoveQuery).toString());
    QTRY_COMPARE_WITH_TIMEOUT(consoleLines(log.lines).size(), 2, LoadTimeout);
    for (const QString &line : consoleLines(log.lines)) {
        QVERIFY2(line.startsWith(source), qPrintable(line));
        QVERIFY2(line.contains(QLatin1String("?token=***&")), qPrintable(line));
    }

    // A navigation to the other origin: its document sees the origin as referrer.
    m_other.referrers.clear();
    const QUrl elsewhere = m_other.url(QStringLiteral("/quiet.html"));
    QVERIFY(runInPage(view, QStringLiteral("location.href = '%1';").arg(elsewhere.toString())));
    QTRY_COMPARE_WITH_TIMEOUT(shownUrl(view), elsewhere, LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(view, QStringLiteral("document.referrer")),
                              QStringLiteral("\"%1\"").arg(referrer), LoadTimeout);
    QCOMPARE(m_other.referrers.value(0), "/quiet.html " + referrer);

    // Later documents are named by their own address.
    QTRY_COMPARE_WITH_TIMEOUT(consoleLines(log.lines).size(), 3, LoadTimeout);
    QCOMPARE(consoleLines(log.lines).constLast(),
             QStringLiteral("PluginWebView: page console (%1:9): quiet page loaded").arg(elsewhere.toString()));
    // Its report is dropped, and its own console hears why.
    QTRY_VERIFY_WITH_TIMEOUT(log.lines.contains(QStringLiteral("PluginWebView: the view's script told the page's console: "
                                                               "tamsel: the window dropped this report: %1 is not an "
                                                               "origin of the portal")
                                                    .arg(m_other.origin())),
                             LoadTimeout);

    // The engine did show what crossed, the document's first message among it.
    QVERIFY(log.lines.filter(QStringLiteral("\"method\":\"attach\"")).size() >= 2);
    for (const QString &form : SecretForms::of(Token)) {
        for (const QString &line : log.lines)
            QVERIFY2(!line.contains(form), qPrintable(line.left(300)));
    }
}

// From a portal over https to an http origin, which the page asks to be told its whole
// address: the guard sends no referrer at all, neither for what the page fetches nor
// for where it goes.
void tst_EngineDocuments::secureToPlainCarriesNoReferrer()
{
    QTemporaryDir folder;
    const QString certificate = folder.filePath(QStringLiteral("portal.pem"));
    const QString key = folder.filePath(QStringLiteral("portal.key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "2",
                   "-keyout", key, "-out", certificate});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile certificateFile(certificate);
    QFile keyFile(key);
    QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    PageServer secure;
    secure.setCertificate(QSslCertificate(&certificateFile), QSslKey(&keyFile, QSsl::Rsa));
    QVERIFY(secure.isListening());
    // The view takes a loopback portal's own certificate only with the engine's switch.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --allow-insecure-localhost");
    const auto restore = qScopeGuard([flags] { qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags); });

    PluginWebView view;
    QUrl address = secure.url(QStringLiteral("/referrer.html"));
    address.setQuery(QStringLiteral("token=%1&other=%2").arg(EncodedToken, m_other.origin()));
    m_other.referrers.clear();
    view.setUrl(address.toString(QUrl::FullyEncoded));

    QTRY_COMPARE_WITH_TIMEOUT(pageJson(view, QStringLiteral("window.frameReferrer")), QStringLiteral("\"\""), LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_other.referrers.size(), 4, LoadTimeout);
    QStringList requests = m_other.referrers;
    requests.sort();
    QCOMPARE(requests, QStringList({"/fetched-unsafe.html -", "/pixel-unsafe.png -", "/pixel.png -",
                                    "/referrer-frame.html -"}));

    m_other.referrers.clear();
    const QUrl elsewhere = m_other.url(QStringLiteral("/quiet.html"));
    QVERIFY(runInPage(view, QStringLiteral("location.href = '%1';").arg(elsewhere.toString())));
    QTRY_COMPARE_WITH_TIMEOUT(shownUrl(view), elsewhere, LoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(view, QStringLiteral("document.referrer")), QStringLiteral("\"\""), LoadTimeout);
    QCOMPARE(m_other.referrers.value(0), QStringLiteral("/quiet.html -"));
}

// The page's own encoders write the token in the forms the log hides, and what the page
// logs of them shows none.
void tst_EngineDocuments::formsThePageWritesAreHidden()
{
    LogCapture log;
    PluginWebView view;
    ReportLog reports(&view);
    QUrl address = m_portal.url(QStringLiteral("/quiet.html"));
    address.setQuery(QStringLiteral("token=%1").arg(EncodedToken));
    view.setUrl(address.toString(QUrl::FullyEncoded));
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 1, LoadTimeout);

    QVERIFY(runInPage(view, QStringLiteral(
        "var t = new URLSearchParams(location.search).get('token');"
        "window.forms = [t, JSON.stringify(t).slice(1, -1), encodeURIComponent(t),"
        "    new URLSearchParams({t: t}).toString().slice(2), encodeURIComponent(t).replace(/%20/g, '+'), escape(t)];"
        "window.forms.forEach(function (form) { console.log('form ' + form + ' end'); });")));
    const QStringList hidden = SecretForms::of(Token);
    QTRY_VERIFY_WITH_TIMEOUT(!pageJson(view, QStringLiteral("window.forms")).isEmpty(), LoadTimeout);
    const QJsonArray written = QJsonDocument::fromJson(pageJson(view, QStringLiteral("window.forms")).toUtf8()).array();
    QCOMPARE(written.size(), 6);
    QCOMPARE(written.first().toString(), Token);
    for (const QJsonValue &form : written)
        QVERIFY2(hidden.contains(form.toString()), qPrintable(form.toString()));

    QTRY_COMPARE_WITH_TIMEOUT(consoleLines(log.lines).filter(QStringLiteral(": form ")).size(), 6,
                              LoadTimeout);
    for (const QString &line : consoleLines(log.lines).filter(QStringLiteral(": form ")))
        QVERIFY2(line.endsWith(QLatin1String(": form *** end")), qPrintable(line));
}

// A portal that does not answer: the window shows the view's own page, with the
// origin and the error, and nothing of the address's query.
void tst_EngineDocuments::failedLoadShowsNoQuery()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(port);

    PluginWebView view;
    view.resize(400, 300);
    view.show();
    view.setUrl(origin + QStringLiteral("/portal?channel=c&token=%1&user=%7B%22id%22%3A%22s-1%22%7D").arg(EncodedToken));

    QTRY_COMPARE_WITH_TIMEOUT(view.property(PluginWebView::PageErrorProperty).toString(),
                              origin + QStringLiteral(": The page did not load."), LoadTimeout);
    QString text;
    QTRY_VERIFY_WITH_TIMEOUT((text = pageJson(view, QStringLiteral("document.body ? document.body.innerText : ''")))
                                 .contains(QLatin1String("did not open")),
                             LoadTimeout);
    QCOMPARE(text, QStringLiteral("\"The page did not open\\n\\n%1\\n\\nThe page did not load.\"").arg(origin));

    QVERIFY(!shownUrl(view).toString().contains(QLatin1String("token")));

    // A new address: the error no longer holds.
    view.setUrl(m_portal.url(QStringLiteral("/quiet.html")).toString());
    QVERIFY(view.property(PluginWebView::PageErrorProperty).isNull());
}

// A view with a name says it in each of its lines, so that a host with several windows
// can tell whose line it is.
void tst_EngineDocuments::viewLinesNameTheView()
{
    LogCapture log;
    PluginWebView view;
    view.setObjectName(QStringLiteral("student 2"));
    view.setUrl(m_portal.url(QStringLiteral("/quiet.html")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(!consoleLines(log.lines).isEmpty()
                                 || !linesStartingWith(log.lines, QStringLiteral("PluginWebView (student 2): page console")).isEmpty(),
                             LoadTimeout);
    QCOMPARE(consoleLines(log.lines), QStringList());
    QCOMPARE(linesStartingWith(log.lines, QStringLiteral("PluginWebView (student 2): page console (")).size(), 1);
}

TAMSEL_ENGINE_TEST_MAIN(tst_EngineDocuments)
#include "tst_enginedocuments.moc"
