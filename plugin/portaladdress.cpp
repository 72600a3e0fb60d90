#include "portaladdress.h"

#include "compactjson.h"
#include "tamselprotocol.h"
#include "tokenreply.h"

#include <QTextStream>

namespace {

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

} // namespace

namespace PortalAddress {

QString build(const QString &base, bool teacher, const QString &lessonCode, const TokenReply &reply)
{
    QString address;
    QTextStream stream(&address, QIODevice::ReadWrite);
    stream << base;
    // The lesson code comes from other participants: it must stay one path segment.
    if (!teacher)
        stream << Protocol::JoinPath << percentEncoded(lessonCode);
    stream << "?channel=quorvia"
           << "&wexaAppId=" << reply.appId
           << "&conferenceId=" << reply.conferenceId
           << "&token=" << percentEncoded(reply.token)
           << "&expireTime=" << reply.expire
           << "&user=" << percentEncoded(compactJson(reply.user))
           << "&lang=" << reply.lang
           << "&env=" << reply.env;
    stream.flush();
    return address;
}

} // namespace PortalAddress
