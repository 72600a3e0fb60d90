/*
 * Sorts host messages by their JSON shape and builds the payloads and page calls they should lead
 * to. The readers check the JSON type at each level before going deeper and report a mismatch
 * through their return value. The builders put expected values together, and compact turns them
 * into the text held in a PageCall. No state is kept between calls, so a result depends on the
 * arguments alone.
 */
#include "pagemodel.h"
#include "tamselprotocol.h"

#include <QJsonDocument>

namespace PageModel {

Handling handlingOf(const QJsonObject &message)
{
    // An iterator tells a missing type from one that is present but null: {"data":{}} is an add,
    // while {"type":null,"data":{}} is None.
    const auto type = message.constFind(QStringLiteral("type"));
    // Neither key: what a host gets from a failed parse, not an add.
    if (type == message.constEnd())
        return message.contains(QStringLiteral("data")) ? Handling::Add : Handling::None;
    if (type->isString() && type->toString() == QLatin1String("add"))
        return Handling::Add;
    if (type->isString() && type->toString() == QLatin1String("change"))
        return Handling::Change;
    return Handling::None;
}

bool changeItems(const QJsonObject &message, QJsonArray *items)
{
    const QJsonValue data = message.value(QStringLiteral("data"));
    if (!data.isObject())
        return false;
    const QJsonValue list = data.toObject().value(QStringLiteral("items"));
    if (!list.isArray())
        return false;
    *items = list.toArray();
    // An empty list also succeeds; on false, *items keeps its old value.
    return true;
}

bool lessonCodeOf(const QJsonObject &message, QString *code)
{
    const QJsonValue outer = message.value(QStringLiteral("data"));
    if (!outer.isObject())
        return false;
    const QJsonValue inner = outer.toObject().value(QStringLiteral("data"));
    if (!inner.isObject())
        return false;
    const QJsonValue value = inner.toObject().value(QLatin1String(Protocol::LessonCodeKey));
    if (!value.isString())
        return false;
    *code = value.toString();
    // An empty string still counts as a code; *code is written only here.
    return true;
}

QString compact(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted, so insertion order does not affect the text.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString itemsText(const QJsonArray &items)
{
    return compact(QJsonObject{{QStringLiteral("items"), items}});
}

QJsonObject openingSnapshot(const QString &lessonCode, const QString &title)
{
    const QJsonObject questionEvent{
        {QStringLiteral("eventName"), QStringLiteral("ZavBusinessEvent")},
        {QStringLiteral("eventData"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("temporary_question_event")},
                     {QStringLiteral("version"), 1}}},
    };
    return QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QLatin1String(Protocol::LessonCodeKey), lessonCode}}},
        {QStringLiteral("title"), title},
        {QStringLiteral("items"), QJsonArray{questionEvent}},
    };
}

QList<PageCall> studentReplay(const QJsonObject &message, const QJsonArray &pending)
{
    QList<PageCall> calls{{QLatin1String(Protocol::AddedCall), compact(message)}};
    // Pending items go out in one call after the add; with none, the add stands alone.
    if (!pending.isEmpty())
        calls.append({QLatin1String(Protocol::ChangedCall), itemsText(pending)});
    return calls;
}

} // namespace PageModel
