/*
 * Checks that a student's message is a change with a list of items, then builds a new message from
 * the type and those items alone. A refusal fills only the reason and leaves the output message
 * untouched; success does the reverse.
 */
#include "answerrule.h"

#include "tamselprotocol.h"

#include <QJsonArray>

bool AnswerRule::rebuild(const QJsonObject &sent, QJsonObject *change, QString *why, const QString &seatKey, int seat)
{
    const QJsonValue type = sent.value(QLatin1String(Protocol::TypeKey));
    if (!type.isString()) {
        *why = QStringLiteral("a message without a type");
        return false;
    }
    if (type.toString() != QLatin1String(Protocol::ChangeType)) {
        *why = QStringLiteral("a message of type \"%1\", which only the teacher sends").arg(type.toString().left(64));
        return false;
    }
    // Missing or non-object data reads as an empty object, so it ends in the same refusal as a
    // missing list. An empty list passes.
    const QJsonValue sentItems = sent.value(QLatin1String(Protocol::DataKey)).toObject().value(QLatin1String(Protocol::ItemsKey));
    if (!sentItems.isArray()) {
        *why = QStringLiteral("a change without a list of items");
        return false;
    }
    QJsonArray items = sentItems.toArray();
    if (!seatKey.isEmpty()) {
        for (int i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject())
                continue;
            QJsonObject item = items.at(i).toObject();
            // insert replaces an existing value: with seatKey "seat" and seat 4, {"seat":2,"x":1}
            // becomes {"seat":4,"x":1}. The item is a copy, hence the replace that follows.
            item.insert(seatKey, seat);
            items.replace(i, item);
        }
    }
    *change = QJsonObject{
        {QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::ChangeType)},
        {QLatin1String(Protocol::DataKey), QJsonObject{{QLatin1String(Protocol::ItemsKey), items}}},
    };
    return true;
}
