#ifndef PORTALADDRESS_H
#define PORTALADDRESS_H

#include <QString>

struct TokenReply;

namespace PortalAddress {

// The address a window opens: the teacher base, or the student base with the join path
// and the lesson code, then the query from the token reply.
QString build(const QString &base, bool teacher, const QString &lessonCode, const TokenReply &reply);

} // namespace PortalAddress

#endif // PORTALADDRESS_H
