// The bridge between a window and its page in a browser tab, driven by a socket client of
// our own: which connections it refuses, and what crosses once one is accepted.
#include "browser/bridgeserver.h"
#include "browsertab.h"
#include "browsertabs.h"
#include "logcapture.h"
#include "pluginwebview.h"

#include <QApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {

const QString Token = QStringLiteral("secret-token");
// The token is in the query, which is not part of an origin. PageOrigin below must keep the
// scheme, host and port used here, or the accepted connections would be refused.
const QString PageAddress = QStringLiteral("http://127.0.0.1:4321/?token=") + Token;
const QString PageOrigin = QStringLiteral("http://127.0.0.1:4321");
const QString DocumentId = QStringLiteral("0123456789abcdef0123456789abcdef");

// The length counts the QString's UTF-16 units, not bytes, and stands before a colon: "ready"
// becomes "5:ready".
QString framed(const QString &text)
{
    return QString::number(text.size()) + QLatin1Char(':') + text;
}

// A report is three framed texts in a row: the document it comes from, the name and the argument.
// With "{}" it ends in "5:ready2:{}".
QString readyFrame(const QString &report)
{
    return framed(DocumentId) + framed(QStringLiteral("ready")) + framed(report);
}

// A page's socket: connected once the server has taken it, closed when it refused it.
struct PageSocket
{
    // The origin given to the socket is what it presents when connecting. The spies start with the
    // socket, so a close or message that comes before a test looks is still counted.
    explicit PageSocket(const QString &origin)
        : socket(origin)
        , closed(&socket, &QWebSocket::disconnected)
        , received(&socket, &QWebSocket::textMessageReceived)
    {
    }

    bool open(const QUrl &address)
    {
        // The spy has to exist before open() is called. The result tells only whether the
        // connection came up within five seconds; a refusal is read from closed and the close
        // code.
        QSignalSpy connected(&socket, &QWebSocket::connected);
        socket.open(address);
        return connected.wait(5000);
    }

    // The socket is declared ahead of the spies, because members are built in this order and the
    // spies take its address.
    QWebSocket socket;
    QSignalSpy closed;
    QSignalSpy received;
};

} // namespace

class tst_BrowserBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusesConnections_data();
    void refusesConnections();
    void refusesWhatAnAcceptedSocketSends_data();
    void refusesWhatAnAcceptedSocketSends();
    void carriesReportsAndCallsOfItsWindow();
    void acceptsTheOtherOriginsOfItsPortal();
    void keepsSecretAndTokenOutOfTheLog();
    void goesWithItsSocketsOpen();

private:
    QUrl socketAddress(const QString &secret) const;
    QString secretOf(const PluginWebView &view) const;

    LogCapture *m_log = nullptr;
    std::unique_ptr<BridgeServer> m_server;
    std::unique_ptr<PluginWebView> m_view;
};

void tst_BrowserBridge::initTestCase()
{
    // This runs once, before init() makes the first view, and secretOf() depends on it: the secret
    // is read from the tab that BrowserTabs has for a view.
    BrowserTabs::instance()->enable();
}

void tst_BrowserBridge::init()
{
    // The log capture comes first, so that it covers the server's start and the view's too. Each
    // test gets its own three objects.
    m_log = new LogCapture;
    m_server = std::make_unique<BridgeServer>();
    QVERIFY(m_server->listen());
    m_view = std::make_unique<PluginWebView>();
    m_view->setUrl(PageAddress);
}

void tst_BrowserBridge::cleanup()
{
    // They go in the reverse order, the log capture last, so lines written while the others close
    // still reach it. Some tests have reset the view or the server by now; a second reset does
    // nothing.
    m_view.reset();
    m_server.reset();
    delete m_log;
    m_log = nullptr;
}

QUrl tst_BrowserBridge::socketAddress(const QString &secret) const
{
    QUrl address = m_server->socketAddress();
    // The secret is the last part of the path. An empty one leaves the server's bare address,
    // which is what the row without a secret asks for.
    address.setPath(address.path() + secret);
    return address;
}

QString tst_BrowserBridge::secretOf(const PluginWebView &view) const
{
    // The result is empty when the view has no tab or its fragment does not start with the key and
    // "=". Otherwise it is all that follows the "=".
    const BrowserTab *tab = BrowserTabs::instance()->tabOf(&view);
    const QString fragment = tab ? tab->tabAddress().fragment() : QString();
    const QString key = QLatin1String(BrowserTab::SecretKey) + QLatin1Char('=');
    return fragment.startsWith(key) ? fragment.mid(key.size()) : QString();
}

void tst_BrowserBridge::refusesConnections_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("origin");

    QTest::newRow("without the window's secret") << QString() << PageOrigin;
    // This has 32 hex digits like a real secret, so it is refused because no window has it, not
    // for its shape.
    QTest::newRow("with a secret no window has") << QStringLiteral("fedcba9876543210fedcba9876543210") << PageOrigin;
    // The texts in parentheses stand for secrets known only at run time: the rows are built before
    // init() has made a view. This row differs from the page's origin in the port alone, the next
    // one in the scheme alone.
    QTest::newRow("from another origin") << QStringLiteral("(the window's)") << QStringLiteral("http://127.0.0.1:4322");
    QTest::newRow("from another scheme") << QStringLiteral("(the window's)") << QStringLiteral("https://127.0.0.1:4321");
    QTest::newRow("without an origin") << QStringLiteral("(the window's)") << QString();
    QTest::newRow("for a window that has closed") << QStringLiteral("(a closed window's)") << PageOrigin;
}

void tst_BrowserBridge::refusesConnections()
{
    QFETCH(QString, secret);
    QFETCH(QString, origin);
    if (secret == QLatin1String("(the window's)")) {
        secret = secretOf(*m_view);
    } else if (secret == QLatin1String("(a closed window's)")) {
        // The view lives only until the end of this block, so its secret was a real one but has no
        // window by the time the socket connects. The check that it is not empty keeps this row
        // from repeating the one without a secret.
        auto closing = std::make_unique<PluginWebView>();
        closing->setUrl(PageAddress);
        secret = secretOf(*closing);
        QVERIFY(!secret.isEmpty());
    }
    QSignalSpy ready(m_view.get(), &PluginWebView::sig_ready);
    QSignalSpy refused(m_server.get(), &BridgeServer::refused);

    PageSocket page(origin);
    // The result is not looked at, because the connection may come up before the server closes it.
    // The close code below is what tells a refusal.
    page.open(socketAddress(secret));
    // What it sends all the same counts for nothing.
    page.socket.sendTextMessage(DocumentId);
    page.socket.sendTextMessage(readyFrame(QStringLiteral("{}")));
    // The close may have come while open() was still waiting. wait() sees only signals that come
    // after it is called, so the count is asked first.
    QVERIFY(page.closed.count() == 1 || page.closed.wait(5000));
    QCOMPARE(page.socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    QCOMPARE(refused.count(), 1);
    // The messages sent were in good form, so a report that got through would have been counted
    // here.
    QCOMPARE(ready.count(), 0);
}

void tst_BrowserBridge::refusesWhatAnAcceptedSocketSends_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("code");

    QTest::newRow("a first message that names no document")
        << QStringLiteral("not a document id") << false << 0 << int(QWebSocketProtocol::CloseCodePolicyViolated);
    // The report is well formed and names its document in its first frame, but the socket's first
    // message has to be the document id alone.
    QTest::newRow("a report before the document is named")
        << readyFrame(QStringLiteral("{}")) << false << 0 << int(QWebSocketProtocol::CloseCodePolicyViolated);
    QTest::newRow("a binary message") << DocumentId << true << 0 << int(QWebSocketProtocol::CloseCodePolicyViolated);
    // A size of 0 in the other rows means that no large message is sent. Here the blanks alone are
    // one more than the limit, before the frames around them are counted.
    QTest::newRow("a message larger than a report may be")
        << DocumentId << false << int(BrowserTab::MaxMessageBytes + 1) << int(QWebSocketProtocol::CloseCodeTooMuchData);
}

void tst_BrowserBridge::refusesWhatAnAcceptedSocketSends()
{
    QFETCH(QString, first);
    QFETCH(bool, binary);
    QFETCH(int, size);
    QFETCH(int, code);
    QSignalSpy ready(m_view.get(), &PluginWebView::sig_ready);

    PageSocket page(PageOrigin);
    QVERIFY(page.open(socketAddress(secretOf(*m_view))));
    page.socket.sendTextMessage(first);
    if (binary)
        page.socket.sendBinaryMessage(QByteArray("5:ready2:{}"));
    // JSON allows blanks before a value, so this argument would still parse as "{}". Only its size
    // is left as a reason to close the socket.
    if (size > 0)
        page.socket.sendTextMessage(framed(DocumentId) + framed(QStringLiteral("ready"))
                                    + framed(QString(size, QLatin1Char(' ')) + QStringLiteral("{}")));
    QVERIFY(page.closed.count() == 1 || page.closed.wait(20000));
    QCOMPARE(int(page.socket.closeCode()), code);
    QCOMPARE(ready.count(), 0);
}

void tst_BrowserBridge::carriesReportsAndCallsOfItsWindow()
{
    QSignalSpy ready(m_view.get(), &PluginWebView::sig_ready);
    // This is the view's own signal for a refused report, not the server's for a refused
    // connection.
    QSignalSpy refused(m_view.get(), &PluginWebView::sig_reportRefused);
    PageSocket page(PageOrigin);
    QVERIFY(page.open(socketAddress(secretOf(*m_view))));
    page.socket.sendTextMessage(DocumentId);
    // A frame that is none is dropped, and the socket goes on.
    page.socket.sendTextMessage(QStringLiteral("no frame at all"));
    // The report arrives only if the socket has outlived the message before it, which was no
    // frame.
    page.socket.sendTextMessage(readyFrame(QStringLiteral("{\"lessonCode\":\"K7Q2\"}")));
    QVERIFY(ready.wait(5000));
    QCOMPARE(ready.at(0).at(0).toJsonObject(), QJsonObject({{QStringLiteral("lessonCode"), QStringLiteral("K7Q2")}}));

    // A call goes to the page in the same form as a report: the document id the page gave, the
    // name and the argument, each framed.
    m_view->invokeJS(QStringLiteral("onSomethingAdded"), QStringLiteral("{\"data\":{}}"));
    QVERIFY(page.received.wait(5000));
    QCOMPARE(page.received.at(0).at(0).toString(),
             framed(DocumentId) + framed(QStringLiteral("onSomethingAdded")) + framed(QStringLiteral("{\"data\":{}}")));

    // The window closes: so does its page's socket.
    m_view.reset();
    QVERIFY(page.closed.count() == 1 || page.closed.wait(5000));
    // The message that was no frame was dropped without being told to the window as a refused
    // report.
    QCOMPARE(refused.count(), 0);
    QCOMPARE(page.closed.count(), 1);
}

void tst_BrowserBridge::acceptsTheOtherOriginsOfItsPortal()
{
    // A portal that moves between origins of its own, a sign-in round trip for one.
    PluginWebView view;
    // The origins are one text with blanks between them, set before the address. The test connects
    // from the second, so the list has to be split.
    view.setProperty("tamsel:allowedOrigins", QStringLiteral("https://sso.example.org http://127.0.0.1:5555"));
    view.setUrl(PageAddress);
    QSignalSpy ready(&view, &PluginWebView::sig_ready);
    PageSocket page(QStringLiteral("http://127.0.0.1:5555"));
    QVERIFY(page.open(socketAddress(secretOf(view))));
    page.socket.sendTextMessage(DocumentId);
    page.socket.sendTextMessage(readyFrame(QStringLiteral("{}")));
    QVERIFY(ready.wait(5000));
    // The report has arrived by now, so the socket was still accepted after it had been used.
    QCOMPARE(page.closed.count(), 0);
}

void tst_BrowserBridge::keepsSecretAndTokenOutOfTheLog()
{
    const QString secret = secretOf(*m_view);
    QVERIFY(!secret.isEmpty());
    {
        // A refused connection that carries the right secret comes first, as the refusal may
        // itself be logged.
        PageSocket stranger(QStringLiteral("http://127.0.0.1:9"));
        stranger.open(socketAddress(secret));
        QVERIFY(stranger.closed.count() == 1 || stranger.closed.wait(5000));
    }
    PageSocket page(PageOrigin);
    QVERIFY(page.open(socketAddress(secret)));
    page.socket.sendTextMessage(DocumentId);
    // The closing brace is missing, so this is a report with broken JSON that holds the token. The
    // next two messages carry the secret, one as the argument of "gone" and one outside any frame.
    page.socket.sendTextMessage(readyFrame(QStringLiteral("{\"token\":\"") + Token + QStringLiteral("\"")));
    page.socket.sendTextMessage(framed(DocumentId) + framed(QStringLiteral("gone")) + framed(secret));
    page.socket.sendTextMessage(secret);
    // One socket's messages arrive in the order sent. Once this good report is in, the server has
    // had the ones before it, and the log can be read.
    QSignalSpy ready(m_view.get(), &PluginWebView::sig_ready);
    page.socket.sendTextMessage(readyFrame(QStringLiteral("{}")));
    QVERIFY(ready.wait(5000));
    // Without a single line the loop below would pass and prove nothing.
    QVERIFY(!m_log->lines.isEmpty());
    for (const QString &line : qAsConst(m_log->lines)) {
        QVERIFY2(!line.contains(secret), qPrintable(line));
        QVERIFY2(!line.contains(Token), qPrintable(line));
    }
}

void tst_BrowserBridge::goesWithItsSocketsOpen()
{
    // One socket that has named its document and one that has not yet.
    PageSocket named(PageOrigin);
    PageSocket unnamed(PageOrigin);
    QSignalSpy ready(m_view.get(), &PluginWebView::sig_ready);
    QVERIFY(named.open(socketAddress(secretOf(*m_view))));
    // Both sockets use the same window's secret and are open together; the second does not push
    // out the first.
    QVERIFY(unnamed.open(socketAddress(secretOf(*m_view))));
    named.socket.sendTextMessage(DocumentId);
    named.socket.sendTextMessage(readyFrame(QStringLiteral("{}")));
    // Waiting for the report makes sure that the server knows the first socket's document before
    // it goes.
    QVERIFY(ready.wait(5000));

    // The server is destroyed while both sockets are connected, and each must see its connection
    // close. cleanup() then finds the pointer empty.
    m_server.reset();
    QVERIFY(named.closed.count() == 1 || named.closed.wait(5000));
    QVERIFY(unnamed.closed.count() == 1 || unnamed.closed.wait(5000));
    // The window goes on without its server.
    m_view->invokeJS(QStringLiteral("onSomethingAdded"), QStringLiteral("{}"));
    QCOMPARE(named.received.count(), 0);
}

QTEST_MAIN(tst_BrowserBridge)
#include "tst_browserbridge.moc"
