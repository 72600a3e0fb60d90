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

Around itemsOnlyEnvelope()
{
    return Around{QByteArrayLiteral("{\"data\":{\"items\":"), QByteArrayLiteral("},\"type\":\"change\"}")};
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

int characters(const char *utf8, int size)
{
    // Every byte but a continuation byte starts a character; a four-byte one is a pair.
    int count = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        count += (byte & 0xC0) != 0x80;
        count += byte >= 0xF0;
    }
    return count;
}

QString itemsCall(const QByteArray &itemsText)
{
    QByteArray text;
    text.reserve(itemsText.size() + ItemsCallFrame);
    text += "{\"items\":";
    text += itemsText;
    text += '}';
    return QString::fromUtf8(text);
}

} // namespace CompactJson
