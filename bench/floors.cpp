#include "floors.h"

#include "compactjson.h"
#include "itoolplugin.h"

#include <QDebug>
#include <QStringBuilder>

namespace {

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

} // namespace

namespace Floor {

void writeJsonLine(const QString &text)
{
    qDebug().noquote() << "json=" << text;
}

QString itemsText(const QJsonArray &items)
{
    return compactJson(QJsonObject{{QStringLiteral("items"), items}});
}

QJsonObject snapshot(const QString &lessonCode, const QString &title, const QJsonArray &items)
{
    return QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("lessonCode"), lessonCode}}},
        {QStringLiteral("title"), title},
        {QStringLiteral("items"), items},
    };
}

QJsonObject openingPayload(const IToolPlugin &plugin, const QString &lessonCode)
{
    const QJsonObject question{
        {QStringLiteral("eventName"), QStringLiteral("ZavBusinessEvent")},
        {QStringLiteral("eventData"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("temporary_question_event")},
                     {QStringLiteral("version"), 1}}},
    };
    const QJsonObject layout{
        {QStringLiteral("left"), double(plugin.m_fLeft)},
        {QStringLiteral("top"), double(plugin.m_fTop)},
        {QStringLiteral("width"), double(plugin.m_fWidth)},
        {QStringLiteral("height"), double(plugin.m_fHeight)},
        {QStringLiteral("z"), int(plugin.m_nZOrder)},
        {QStringLiteral("layer"), plugin.m_strLayer},
        {QStringLiteral("minWidth"), double(plugin.m_fMinWidth)},
        {QStringLiteral("minHeight"), double(plugin.m_fMinHeight)},
        {QStringLiteral("maxWidth"), double(plugin.m_fMaxWidth)},
        {QStringLiteral("maxHeight"), double(plugin.m_fMaxHeight)},
        {QStringLiteral("visible"), true},
    };
    return QJsonObject{
        {QStringLiteral("data"), snapshot(lessonCode, plugin.m_strTitle, QJsonArray{question})},
        {QStringLiteral("layout"), layout},
    };
}

// Every value must be percent-encoded and the user object written as compact JSON; with
// the base already checked and every value fully encoded, joining the pieces is all that
// is left, so the floor does just that, in one allocation, and skips the length check,
// which costs one comparison.
QString portalAddress(const QString &base, const TokenReply &reply)
{
    return base % QLatin1String("?channel=quorvia")
           % QLatin1String("&wexaAppId=") % percentEncoded(reply.appId)
           % QLatin1String("&conferenceId=") % percentEncoded(reply.conferenceId)
           % QLatin1String("&token=") % percentEncoded(reply.token)
           % QLatin1String("&expireTime=") % percentEncoded(reply.expire)
           % QLatin1String("&user=") % percentEncoded(compactJson(reply.user))
           % QLatin1String("&lang=") % percentEncoded(reply.lang)
           % QLatin1String("&env=") % percentEncoded(reply.env);
}

} // namespace Floor
