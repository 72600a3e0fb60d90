#ifndef PORTALSERVER_H
#define PORTALSERVER_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// One side's portal over http on a loopback port, for pages in browser tabs: the demo
// portal or a served folder, at the same addresses as under the dev host's own scheme.
// Every page gets the bridge's script first, and nothing is cached, so a reload reads
// the files again.
class PortalServer : public QObject
{
    Q_OBJECT

public:
    // Where the bridge's script is served; no portal file has a name that begins so.
    static constexpr char BridgeScriptPath[] = "/.tamsel/bridge.js";

    // side is "teacher" or "student", the host under the dev host's scheme; root is a
    // served folder's canonical path, or empty for the demo portal. With no side, only the
    // bridge's script is served, for the pages of an author's own server.
    PortalServer(const QString &side, const QString &root, QObject *parent = nullptr);
    ~PortalServer() override;

    // Serves from a thread of its own, on this port or any free one (0); false when the
    // loopback port cannot be had.
    bool listen(const QByteArray &bridgeScript, int port = 0);
    // The bridge's script as a page of another server loads it.
    QUrl bridgeScriptAddress() const;
    // The portal's base, http://127.0.0.1:PORT.
    QUrl base() const;

    // A page's HTML with the bridge's script tag before anything else it runs.
    static QByteArray withBridge(const QByteArray &html);

signals:
    // A file of the portal was served: the pages of this side show it.
    void served(const QString &file);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

#endif // PORTALSERVER_H
