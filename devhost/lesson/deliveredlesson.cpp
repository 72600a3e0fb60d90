/*
 * Works out what a window's page should hold by going through the logged traffic in order, and
 * compares two item lists without regard to order.
 */
#include "lesson/deliveredlesson.h"

#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace DeliveredLesson {

QJsonArray items(const TrafficLog &traffic, const QString &window)
{
    QJsonArray items;
    for (const TrafficLog::Entry &entry : traffic.entries()) {
        if (entry.crossing != TrafficLog::Crossing::HostToPlugin || entry.window != window
            || entry.name != QLatin1String("recvData"))
            continue;
        // Text that is no JSON object gives an empty message, which has no type and so clears the
        // list as an add does.
        const QJsonObject message = QJsonDocument::fromJson(entry.text.toUtf8()).object();
        const QJsonValue type = message.value(QLatin1String(Protocol::TypeKey));
        // An add, or a message without a type, which the plugin takes as one: the lesson starts over.
        if (type.isUndefined() || type.toString() == QLatin1String(Protocol::AddType)) {
            items = QJsonArray();
            continue;
        }
        if (type.toString() != QLatin1String(Protocol::ChangeType))
            continue;
        // A missing "data" or item list gives an empty array and adds nothing. Change [a], add,
        // change [b], change [c] ends as [b, c].
        const QJsonArray changed = message.value(QLatin1String(Protocol::DataKey)).toObject()
                                       .value(QLatin1String(Protocol::ItemsKey)).toArray();
        for (const QJsonValue &item : changed)
            items.append(item);
    }
    return items;
}

bool sameItems(const QJsonArray &a, const QJsonArray &b)
{
    if (a.size() != b.size())
        return false;
    // Each value is wrapped in an array, as a document's root must be an array or object. Sorting
    // keeps duplicates, so [a, a, b] and [a, b, b] differ.
    const auto sorted = [](const QJsonArray &array) {
        QStringList texts;
        for (const QJsonValue &value : array)
            texts.append(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
        texts.sort();
        return texts;
    };
    return sorted(a) == sorted(b);
}

} // namespace DeliveredLesson
