/*
 * Carries text between pages in browser tabs and the BrowserTab objects behind them, over
 * WebSockets. A connection passes the checks in accept(), then has to name its document in its
 * first message; only then does it join m_sockets, which decides who gets a tab's calls and reload
 * requests and whose messages go to report(). listen() comes before socketAddress(), which needs
 * the port. When a tab opens at a new address or closes, its sockets are closed.
 */
#include "browser/bridgeserver.h"

#include "browsertab.h"
#include "browsertabs.h"

#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketServer>

Q_LOGGING_CATEGORY(lcBrowser, "tamsel.browser")

namespace {

// The path a page connects at, its window's secret after it.
constexpr char WindowPath[] = "/window/";

bool isDocumentId(const QString &text)
{
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{32}$"));
    return id.match(text).hasMatch();
}

} // namespace

BridgeServer::BridgeServer(QObject *parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("tamsel-devhost"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &BridgeServer::accept);
    BrowserTabs *tabs = BrowserTabs::instance();
    connect(tabs, &BrowserTabs::tabOpened, this, [this](BrowserTab *tab) {
        // A new address has a new secret: the old one's pages are done.
        closeTab(tab, QStringLiteral("the window was given another address"));
        watchTab(tab);
    });
    connect(tabs, &BrowserTabs::tabClosed, this, [this](BrowserTab *tab) {
        closeTab(tab, QStringLiteral("the window has closed"));
        m_sockets.remove(tab);
    });
}

BridgeServer::~BridgeServer()
{
    // The sockets go first, while what they report to is still whole: a socket closes
    // as it goes, and says so.
    const QList<QWebSocket *> sockets = findChildren<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWebSocket *socket : sockets) {
        // Cuts the handlers connected in accept(), so that none of them reaches into m_sockets
        // while this object is being destroyed.
        socket->disconnect();
        delete socket;
    }
}

bool BridgeServer::listen()
{
    // Port 0 lets the system pick a free port, which socketAddress() reads back from the server.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl BridgeServer::socketAddress() const
{
    QUrl address;
    address.setScheme(QStringLiteral("ws"));
    address.setHost(QStringLiteral("127.0.0.1"));
    address.setPort(m_server->serverPort());
    address.setPath(QLatin1String(WindowPath));
    return address;
}

int BridgeServer::connectionCount(const BrowserTab *tab) const
{
    // The hash is keyed by non-const pointers, hence the cast. An unknown tab gives an empty list
    // and so counts 0; a socket that has not yet named its document is not counted.
    return m_sockets.value(const_cast<BrowserTab *>(tab)).size();
}

// Drains the queue of waiting connections and tests each for a loopback peer, a known secret and a
// matching origin, in that order. The message handlers are connected only after all three tests,
// so nothing a refused page sends is read.
void BridgeServer::accept()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A report of the engine's limit fits; QtWebSockets closes the socket on more.
        socket->setMaxAllowedIncomingMessageSize(BrowserTab::MaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(BrowserTab::MaxMessageBytes);
        // Set before the tests, so a refused socket is freed too once its closing completes.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (!socket->peerAddress().isLoopback()) {
            refuse(socket, QStringLiteral("a peer that is not on this machine"));
            continue;
        }
        const QString path = socket->requestUrl().path();
        // Whatever follows the prefix is the secret: for /window/abc, the 8 characters of the
        // prefix are cut and abc is looked up.
        BrowserTab *tab = path.startsWith(QLatin1String(WindowPath))
                              ? BrowserTabs::instance()->find(QStringView(path).mid(int(qstrlen(WindowPath))))
                              : nullptr;
        if (!tab) {
            refuse(socket, QStringLiteral("no window has the secret it gave"));
            continue;
        }
        const QString origin = socket->origin();
        if (!tab->servesOrigin(origin)) {
            refuse(socket, QStringLiteral("its origin %1 is not the window's").arg(origin.isEmpty() ? QStringLiteral("(none)") : origin));
            continue;
        }
        // The socket can outlive its tab, so the handlers that touch the tab hold a guarded
        // pointer and do nothing once it is gone.
        const QPointer<BrowserTab> owner(tab);
        connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket, owner](const QString &message) {
            if (!owner)
                return;
            // A socket that is not in the tab's list has not named its document yet, so this
            // message is read as that name and not as a report.
            if (!m_sockets.value(owner).contains(socket)) {
                readFirst(socket, message);
                return;
            }
            owner->report(message);
        });
        connect(socket, &QWebSocket::binaryMessageReceived, socket, [this, socket] {
            refuse(socket, QStringLiteral("a binary message: the bridge speaks text"));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket, owner] {
            if (owner)
                m_sockets[owner].removeOne(socket);
        });
        socket->setProperty("tamsel:tab", QVariant::fromValue<QObject *>(tab));
    }
}

// The text handler calls this only while the tab is alive, so the pointer kept in the property
// still holds.
void BridgeServer::readFirst(QWebSocket *socket, const QString &message)
{
    auto *tab = qobject_cast<BrowserTab *>(socket->property("tamsel:tab").value<QObject *>());
    if (!tab || !isDocumentId(message)) {
        refuse(socket, QStringLiteral("its first message named no document"));
        return;
    }
    // Joined before attach(), so whatever the tab sends from within that call already reaches this
    // socket.
    m_sockets[tab].append(socket);
    tab->attach(message, socket->origin());
}

void BridgeServer::watchTab(BrowserTab *tab)
{
    // Once for each tab: its calls and reloads go to every document it has connected;
    // a document drops the calls that are not its own.
    if (tab->property("tamsel:served").toBool())
        return;
    tab->setProperty("tamsel:served", true);
    connect(tab, &BrowserTab::sent, this, [this, tab](const QString &frame) {
        // value() returns a copy of the list, so a socket that drops out during the sends does not
        // upset the loop.
        for (QWebSocket *socket : m_sockets.value(tab))
            socket->sendTextMessage(frame);
    });
    connect(tab, &BrowserTab::reloadRequested, this, [this, tab] {
        for (QWebSocket *socket : m_sockets.value(tab))
            socket->sendTextMessage(QStringLiteral("reload"));
    });
}

void BridgeServer::closeTab(BrowserTab *tab, const QString &reason)
{
    // take() removes the tab's entry first: nothing more is sent to these sockets, and the
    // handlers that run as they disconnect cannot change the list being walked.
    const QVector<QWebSocket *> sockets = m_sockets.take(tab);
    for (QWebSocket *socket : sockets)
        socket->close(QWebSocketProtocol::CloseCodeNormal, reason);
}

// The reason ends up in the log, in the signal and in the close frame the page receives, so no
// caller may put the secret in it.
void BridgeServer::refuse(QWebSocket *socket, const QString &reason)
{
    qCWarning(lcBrowser).noquote() << "BridgeServer: refused a page's connection:" << reason;
    emit refused(reason);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}
