#include "compactjson.h"

#include "tamselprotocol.h"

#include <QJsonValue>

namespace CompactJson {

namespace {

void appendValue(QByteArray &out, const QJsonValue &value)
{
    JsonWriter::append(out, value);
}

void appendKey(QByteArray &out, const QString &key)
{
    appendValue(out, key);
    out += ':';
}

// Keys in the order Qt writes them, which is the object's own order.
template<typename WriteValue>
void appendObject(QByteArray &out, const QJsonObject &object, WriteValue &&writeValue)
{
    out += '{';
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it != object.constBegin())
            out += ',';
        appendKey(out, it.key());
        writeValue(it.key(), it.value());
    }
    out += '}';
}

} // namespace

QByteArray of(const QJsonArray &array)
{
    return JsonWriter::write(array);
}

Around around(const QJsonObject &object)
{
    const QLatin1String dataKey(Protocol::DataKey);
    const QLatin1String itemsKey(Protocol::ItemsKey);
    QByteArray out;
    int cut = -1;
    appendObject(out, object, [&](const QString &key, const QJsonValue &value) {
        if (key != dataKey || !value.isObject()) {
            appendValue(out, value);
            return;
        }
        appendObject(out, value.toObject(), [&](const QString &inner, const QJsonValue &innerValue) {
            if (inner == itemsKey && innerValue.isArray())
                cut = out.size();
            else
                appendValue(out, innerValue);
        });
    });
    if (cut < 0)
        return Around{out, QByteArray()};
    return Around{out.left(cut), out.mid(cut)};
}

QString itemsCall(const QByteArray &itemsText)
{
    QByteArray text;
    text.reserve(itemsText.size() + 10);
    text += "{\"items\":";
    text += itemsText;
    text += '}';
    return QString::fromUtf8(text);
}

} // namespace CompactJson
