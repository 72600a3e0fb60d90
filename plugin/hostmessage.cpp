/*
 * Works out a message's kind from whether "type" and "data" are there and what "type" says, then
 * reads only the fields that kind carries, leaving the defaults wherever a value is missing or of
 * the wrong JSON type.
 */
#include "hostmessage.h"

#include "tamselprotocol.h"

HostMessage::HostMessage(const QJsonObject &message)
{
    const auto type = message.constFind(QLatin1String(Protocol::TypeKey));
    const auto data = message.constFind(QLatin1String(Protocol::DataKey));
    if (type == message.constEnd()) {
        m_kind = data == message.constEnd() ? Kind::Empty : Kind::Add;
    } else {
        // A type that is not a string reads as "", which is neither name.
        const QString name = type->toString();
        if (name == QLatin1String(Protocol::AddType))
            m_kind = Kind::Add;
        else if (name == QLatin1String(Protocol::ChangeType))
            m_kind = Kind::Change;
    }
    if (data == message.constEnd() || !data->isObject())
        return;
    const QJsonObject content = data->toObject();

    if (m_kind == Kind::Change) {
        const QJsonValue items = content.value(QLatin1String(Protocol::ItemsKey));
        m_hasItems = items.isArray();
        if (m_hasItems) {
            m_items = items.toArray();
            // With "type" and the items array already found, two outer members can only be "type"
            // and "data", and one inner member only "items", so the sizes settle it.
            m_itemsOnly = message.size() == 2 && content.size() == 1;
        }
    } else if (m_kind == Kind::Add) {
        const QJsonValue snapshot = content.value(QLatin1String(Protocol::DataKey));
        if (!snapshot.isObject())
            return;
        const QJsonValue code = snapshot.toObject().value(QLatin1String(Protocol::LessonCodeKey));
        m_hasLessonCode = code.isString();
        if (m_hasLessonCode)
            m_lessonCode = code.toString();
    }
}
