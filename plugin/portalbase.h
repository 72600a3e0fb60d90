#ifndef PORTALBASE_H
#define PORTALBASE_H

#include <QString>

class QUrl;

// Which addresses may serve the portal, and so receive the token in their query.
//
// Accepted: https; http to a loopback host (localhost, 127.0.0.0/8, ::1); and a scheme of
// the host application's own, which is any valid scheme that the web engine does not
// define itself (browserSchemes() in the source lists those, javascript: and file:
// among them). Every accepted address has a host, and no user info, query or fragment.
namespace PortalBase {

bool isAccepted(const QUrl &url);

// The base as the address builder uses it, fully encoded and without trailing slashes;
// empty when it is not accepted.
QString accepted(const QString &value);

// The origin "scheme://host[:port]", the scheme's default port left out; empty when the
// value is not an accepted origin (a path other than "/" included).
QString origin(const QString &value);

} // namespace PortalBase

#endif // PORTALBASE_H
