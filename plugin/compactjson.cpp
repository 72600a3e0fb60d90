/*
 * Builds the compact JSON text that surrounds a change's items, and counts in UTF-16 units what a
 * UTF-8 text would hold, without converting it.
 */
#include "compactjson.h"

#include "tamselprotocol.h"

#include <QJsonValue>

namespace CompactJson {

Around itemsOnlyEnvelope()
{
    // "data" stands before "type", as a QJsonObject iterates its keys in sorted order.
    return Around{QByteArrayLiteral("{\"data\":{\"items\":"), QByteArrayLiteral("},\"type\":\"change\"}")};
}

Around around(const QJsonObject &object)
{
    QByteArray out;
    const int cut = JsonWriter::appendLeavingOut(out, object, QLatin1String(Protocol::DataKey),
                                                 QLatin1String(Protocol::ItemsKey));
    if (cut < 0)
        return Around{out, QByteArray()};
    QByteArray after = out.mid(cut);
    out.truncate(cut);
    return Around{out, after};
}

int characters(const char *utf8, int size)
{
    // Every byte but a continuation byte starts a character; a four-byte one is a pair.
    int count = 0;
    // The bytes E2 82 AC count one; F0 9F 98 80 count one at the lead byte and one more for its
    // being F0 or above, so two.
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
