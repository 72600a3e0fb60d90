#include "tokenreply.h"

#include "tamselprotocol.h"

TokenReply TokenReply::read(const QJsonObject &reply)
{
    TokenReply read;
    read.appId = reply.value(QLatin1String(Protocol::AppIdKey)).toString();
    read.conferenceId = reply.value(QLatin1String(Protocol::ConferenceIdKey)).toString();
    read.token = reply.value(QLatin1String(Protocol::TokenKey)).toString();
    read.expire = reply.value(QLatin1String(Protocol::ExpireKey)).toString();
    read.lang = reply.value(QLatin1String(Protocol::LangKey)).toString();
    const auto host = reply.constFind(QLatin1String(Protocol::HostKey));
    read.hasHost = host != reply.constEnd();
    read.host = read.hasHost && host->toBool();
    const auto env = reply.constFind(QLatin1String(Protocol::EnvKey));
    read.env = env != reply.constEnd() ? env->toString() : QString::fromLatin1(Protocol::ProductEnv);
    read.user = reply.value(QLatin1String(Protocol::UserKey)).toObject();
    return read;
}
