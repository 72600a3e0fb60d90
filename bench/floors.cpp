#include "floors.h"

#include "flavour.h"
#include "itoolplugin.h"
#include "jsonwriter.h"
#include "logline.h"
#include "tamselprotocol.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QStringBuilder>

namespace {

thread_local int qtWriters = 0;

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

// The "json=" text of a change message up to where the line is cut: the items'
// text after the message's own few keys. Only that head is ever written.
QByteArray changeLineHead(const QByteArray &itemsText)
{
    static const QByteArray prefix = QByteArrayLiteral("{\"type\":\"change\",\"data\":{\"items\":");
    QByteArray head = prefix;
    head += itemsText.left(LogLine::MaxLength);
    if (itemsText.size() <= LogLine::MaxLength)
        head += "}}";
    return head;
}

// The line's head of any other change: the rest of the message written once, beside the
// items' text, which is not written again.
QByteArray envelopeLineHead(const QJsonObject &message, QJsonObject content, const QByteArray &itemsText)
{
    content.remove(QLatin1String(Protocol::ItemsKey));
    QJsonObject rest = message;
    rest.insert(QLatin1String(Protocol::DataKey), content);
    const QByteArray restText = Floor::serialised(rest);
    QByteArray head;
    head.reserve(restText.size() + qMin(itemsText.size(), LogLine::MaxLength) + 10);
    head += "{\"items\":";
    head += itemsText.left(LogLine::MaxLength);
    if (itemsText.size() <= LogLine::MaxLength) {
        head += ',';
        head += restText.mid(1);
    }
    return head;
}

} // namespace

namespace Floor {

void writeLine(const char *label, const QByteArray &utf8Text)
{
    if (!QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    QString text = QString::fromUtf8(utf8Text.left(LogLine::MaxLength));
    if (utf8Text.size() > LogLine::MaxLength)
        text += QStringLiteral("\u2026 (%1 more characters)").arg(utf8Text.size() - LogLine::MaxLength);
    qDebug().noquote() << label << text;
}

QtWriter::QtWriter()
{
    ++qtWriters;
}

QtWriter::~QtWriter()
{
    --qtWriters;
}

QByteArray serialised(const QJsonArray &array)
{
    return qtWriters ? QJsonDocument(array).toJson(QJsonDocument::Compact) : JsonWriter::write(array);
}

QByteArray serialised(const QJsonObject &object)
{
    return qtWriters ? QJsonDocument(object).toJson(QJsonDocument::Compact) : JsonWriter::write(object);
}

QString itemsText(const QJsonArray &items)
{
    return QString::fromUtf8(serialised(QJsonObject{{QLatin1String(Protocol::ItemsKey), items}}));
}

void HostChange::deliver(const QJsonObject &message)
{
    // The lookups the contract makes: the type, then the items at data -> items.
    if (message.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::ChangeType))
        return;
    const QJsonObject content = message.value(QLatin1String(Protocol::DataKey)).toObject();
    const QJsonValue items = content.value(QLatin1String(Protocol::ItemsKey));
    if (!items.isArray())
        return;
    const QByteArray text = serialised(items.toArray());
    if (QLoggingCategory::defaultCategory()->isDebugEnabled()) {
        // The client's own envelope holds nothing but the items: the rest of its text is known.
        const bool itemsOnly = message.size() == 2 && content.size() == 1;
        writeLine("json=", itemsOnly ? changeLineHead(text) : envelopeLineHead(message, content, text));
    }
    if (m_page) {
        QByteArray call;
        call.reserve(text.size() + 10);
        call += "{\"items\":";
        call += text;
        call += '}';
        m_page->call(QString::fromUtf8(call));
    }
    // The lesson keeps every item for the documents that report ready later.
    if (text.size() > 2) {
        if (!m_lesson.isEmpty())
            m_lesson += ',';
        m_lesson.append(text.constData() + 1, text.size() - 2);
    }
}

qint64 refuseChange(const QJsonObject &message, qint64 pageLimit)
{
    if (message.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::ChangeType))
        return 0;
    const QJsonValue items = message.value(QLatin1String(Protocol::DataKey))
                                 .toObject()
                                 .value(QLatin1String(Protocol::ItemsKey));
    if (!items.isArray())
        return 0;
    QByteArray text;
    const JsonWriter::Written written = JsonWriter::appendWithin(text, items.toArray(), pageLimit);
    if (QLoggingCategory::defaultCategory()->isDebugEnabled())
        writeLine("json=", changeLineHead(text));
    return written.units;
}

QJsonObject snapshot(const QString &lessonCode, const QString &title, const QJsonArray &items)
{
    return QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QLatin1String(Protocol::LessonCodeKey), lessonCode}}},
        {QStringLiteral("title"), title},
        {QStringLiteral("items"), items},
    };
}

const QJsonArray &openingList()
{
    static const QJsonArray list{QJsonObject{
        {QStringLiteral("eventName"), QStringLiteral("ZavBusinessEvent")},
        {QStringLiteral("eventData"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("temporary_question_event")},
                     {QStringLiteral("version"), 1}}},
    }};
    return list;
}

QJsonObject layout(const IToolPlugin &plugin)
{
    return QJsonObject{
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
}

QJsonObject openingPayload(const IToolPlugin &plugin, const QString &lessonCode)
{
    return QJsonObject{
        {QStringLiteral("data"), snapshot(lessonCode, plugin.m_strTitle, openingList())},
        {QStringLiteral("layout"), layout(plugin)},
    };
}

TokenReply readReply(const QJsonObject &reply)
{
    const auto text = [&reply](const char *key) { return reply.value(QLatin1String(key)).toString(); };
    return {
        text(Protocol::AppIdKey),
        text(Protocol::ConferenceIdKey),
        text(Protocol::TokenKey),
        text(Protocol::ExpireKey),
        text(Protocol::LangKey),
        text(Protocol::EnvKey),
        reply.value(QLatin1String(Protocol::UserKey)).toObject(),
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
           % QLatin1String("&user=") % percentEncoded(QString::fromUtf8(serialised(reply.user)))
           % QLatin1String("&lang=") % percentEncoded(reply.lang)
           % QLatin1String("&env=") % percentEncoded(reply.env);
}

} // namespace Floor
