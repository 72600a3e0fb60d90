#include "tokenreply.h"

#include "jsondepth.h"
#include "jsonwriter.h"
#include "logline.h"
#include "tamselprotocol.h"

namespace {

// Hosts send ids, times and even the token as JSON numbers too: those read as the text
// the compact JSON writer gives them (42, 1.5). Any other type reads as empty.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    QByteArray json;
    JsonWriter::append(json, value);
    return QString::fromLatin1(json);
}

QString textAt(const QJsonObject &reply, const char *key)
{
    return textOf(reply.value(QLatin1String(key)));
}

} // namespace

TokenReply TokenReply::read(const QJsonObject &reply)
{
    TokenReply read;
    read.appId = textAt(reply, Protocol::AppIdKey);
    read.conferenceId = textAt(reply, Protocol::ConferenceIdKey);
    read.token = textAt(reply, Protocol::TokenKey);
    read.expire = textAt(reply, Protocol::ExpireKey);
    read.lang = textAt(reply, Protocol::LangKey);
    const auto host = reply.constFind(QLatin1String(Protocol::HostKey));
    read.hasHost = host != reply.constEnd();
    read.host = read.hasHost && host->toBool();
    const auto env = reply.constFind(QLatin1String(Protocol::EnvKey));
    read.env = env != reply.constEnd() ? textOf(*env) : QString::fromLatin1(Protocol::ProductEnv);
    read.user = reply.value(QLatin1String(Protocol::UserKey)).toObject();
    // Written into the address and kept on the window, where Qt compares it with the one
    // before: both recurse as deep as it nests, so a deeper one is not taken at all.
    if (!JsonDepth::within(read.user)) {
        qCWarning(lcTamselPlugin) << "ignored the host's \"user\": it is nested deeper than" << JsonDepth::Limit
                                  << "levels";
        read.user = QJsonObject();
    }
    return read;
}
