#include "browser/portalserver.h"

#include "classroom/portalfiles.h"

#include <QFile>

#include <httplib.h>

#include <thread>

struct PortalServer::Private
{
    QString side;
    QString root;
    std::string bridgeScript;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

namespace {

// Every answer: nothing kept for the next load, no sniffing, and an origin at most as
// the referrer of the page's own requests elsewhere (the address carries the token).
void setCommonHeaders(httplib::Response &response)
{
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "strict-origin-when-cross-origin");
}

} // namespace

PortalServer::PortalServer(const QString &side, const QString &root, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->side = side;
    d->root = root;
}

PortalServer::~PortalServer()
{
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QByteArray PortalServer::withBridge(const QByteArray &html)
{
    static const QByteArray tag = QByteArray("<script src=\"") + BridgeScriptPath + "\"></script>";
    const QByteArray lower = html.left(64 * 1024).toLower();
    // After the opening tag of the head, else of the document, else after the doctype:
    // before any script of the page's own, and without leaving standards mode.
    int at = -1;
    for (const char *opening : {"<head", "<html", "<!doctype"}) {
        const int start = lower.indexOf(opening);
        if (start >= 0) {
            at = lower.indexOf('>', start);
            break;
        }
    }
    QByteArray page = html;
    page.insert(at < 0 ? 0 : at + 1, tag);
    return page;
}

bool PortalServer::listen(const QByteArray &bridgeScript, int port)
{
    d->bridgeScript = bridgeScript.toStdString();
    httplib::Server &server = d->server;
    // One request a connection: a connection kept open would hold the server's thread,
    // and so the dev host's end, until it timed out.
    server.set_keep_alive_max_count(1);
    // A page of another site whose name a resolver points at this machine asks with its
    // own name as the host: only requests for this server's own address are answered.
    server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (request.get_header_value("Host") == "127.0.0.1:" + std::to_string(d->port))
            return httplib::Server::HandlerResponse::Unhandled;
        response.status = 421;
        response.set_content("Misdirected request", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    // The server reads files and resources only, and hands them out: a handler touches
    // nothing of the GUI thread's but through a queued signal.
    server.Get(BridgeScriptPath, [this](const httplib::Request &, httplib::Response &response) {
        setCommonHeaders(response);
        response.set_content(d->bridgeScript, "text/javascript");
    });
    server.Get(R"(/.*)", [this](const httplib::Request &request, httplib::Response &response) {
        setCommonHeaders(response);
        QUrl url;
        url.setScheme(QLatin1String(PortalFiles::Scheme));
        url.setHost(d->side);
        url.setPath(QString::fromStdString(request.path), QUrl::DecodedMode);
        const QString file = d->root.isEmpty() ? PortalFiles::resourceFor(url) : PortalFiles::servedFileFor(url, d->root);
        QFile content(file);
        if (file.isEmpty() || !content.open(QIODevice::ReadOnly)) {
            response.status = 404;
            response.set_content("Not found", "text/plain");
            return;
        }
        const QByteArray type = PortalFiles::mimeType(file);
        QByteArray body = content.readAll();
        if (type == "text/html")
            body = withBridge(body);
        response.set_content(body.constData(), size_t(body.size()), type.constData());
        QMetaObject::invokeMethod(this, [this, file] { emit served(file); }, Qt::QueuedConnection);
    });
    if (port > 0)
        d->port = server.bind_to_port("127.0.0.1", port) ? port : 0;
    else
        d->port = server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        return false;
    d->thread = std::thread([&server] { server.listen_after_bind(); });
    return true;
}

QUrl PortalServer::bridgeScriptAddress() const
{
    QUrl address = base();
    address.setPath(QLatin1String(BridgeScriptPath));
    return address;
}

QUrl PortalServer::base() const
{
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(QStringLiteral("127.0.0.1"));
    base.setPort(d->port);
    return base;
}
