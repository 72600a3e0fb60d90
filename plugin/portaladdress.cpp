#include "portaladdress.h"

#include "compactjson.h"
#include "logline.h"
#include "portalbase.h"
#include "tamselprotocol.h"
#include "tokenreply.h"

#include <QUrl>

namespace {

// RFC 3986 unreserved characters are kept, every other UTF-8 byte becomes %XX, a space
// included. Never null: QUrlQuery writes a null value without its "=".
QString encoded(const QString &value)
{
    const QByteArray bytes = QUrl::toPercentEncoding(value);
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// "." and ".." would be removed as dot segments, and browsers read "%2E" as a dot too
// (QUrl even decodes it back): their dots go in as "%252E", which no one collapses.
QString pathSegment(const QString &lessonCode)
{
    if (lessonCode == QLatin1String(".") || lessonCode == QLatin1String(".."))
        return QStringLiteral("%252E").repeated(lessonCode.size());
    return encoded(lessonCode);
}

void add(QString &query, const char *key, const QString &value)
{
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QLatin1String(key);
    query += QLatin1Char('=');
    query += encoded(value);
}

} // namespace

namespace PortalAddress {

QString build(const QString &base, bool teacher, const QString &lessonCode, const TokenReply &reply)
{
    QUrl url(base);
    // Settings refuse such bases; a host that never called init leaves them empty.
    if (!PortalBase::isAccepted(url)) {
        qCWarning(lcTamselPlugin) << "portal address not opened: no accepted portal base";
        return QString();
    }
    // The lesson code comes from other participants: it must stay one path segment.
    if (!teacher) {
        url.setPath(url.path(QUrl::FullyEncoded) + QLatin1String(Protocol::JoinPath)
                        + pathSegment(lessonCode),
                    QUrl::StrictMode);
    }

    // Every value goes in percent-encoded, so that none can add a key or end the query.
    // The query is joined from those pieces: QUrlQuery would only decode and encode them
    // again.
    QString query;
    add(query, Protocol::ChannelQueryKey, QLatin1String(Protocol::Channel));
    add(query, Protocol::AppIdQueryKey, reply.appId);
    add(query, Protocol::ConferenceIdQueryKey, reply.conferenceId);
    add(query, Protocol::TokenQueryKey, reply.token);
    add(query, Protocol::ExpireQueryKey, reply.expire);
    add(query, Protocol::UserQueryKey, compactJson(reply.user));
    add(query, Protocol::LangQueryKey, reply.lang);
    add(query, Protocol::EnvQueryKey, reply.env);

    const QString address = url.toString(QUrl::FullyEncoded) + QLatin1Char('?') + query;
    // Chromium refuses longer addresses: the window would stay blank without a word.
    if (address.size() > MaxLength) {
        qCWarning(lcTamselPlugin).nospace()
            << "portal address not opened: " << address.size() << " characters, over the "
            << MaxLength << " a web view loads";
        return QString();
    }
    return address;
}

} // namespace PortalAddress
