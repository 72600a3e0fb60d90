#ifndef PORTALADDRESS_H
#define PORTALADDRESS_H

#include <QString>

struct TokenReply;

namespace PortalAddress {

// The longest address a web view loads (Chromium's limit).
constexpr int MaxLength = 2 * 1024 * 1024;

// The address a window opens: the teacher base, or the student base with the join path
// and the lesson code as one segment, then the query from the token reply with every
// value percent-encoded. Empty, after a warning, when the base is not an accepted portal
// base or the address is longer than MaxLength.
QString build(const QString &base, bool teacher, const QString &lessonCode, const TokenReply &reply);

} // namespace PortalAddress

#endif // PORTALADDRESS_H
