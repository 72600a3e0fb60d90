#ifndef COMPACTJSON_H
#define COMPACTJSON_H

#include "jsonwriter.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// The one text form of every payload handed to a page or written to the log: Qt's
// compact JSON, UTF-8, as our own writer gives it.
inline QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(JsonWriter::write(object));
}

namespace CompactJson {

// The compact text of an object with an array at "data" -> "items", in two pieces: the
// text before the array and the text after it. Without such an array, all is before.
struct Around
{
    QByteArray before;
    QByteArray after;
};
Around around(const QJsonObject &object);
// The same for the client's own envelope, {"type":"change","data":{"items":[...]}}, whose
// text is known.
Around itemsOnlyEnvelope();

// The page text of a change, {"items":[...]}, around the items' text.
QString itemsCall(const QByteArray &itemsText);
// The characters of itemsCall's text, ten more than the items' own.
constexpr int ItemsCallFrame = 10;

// How many characters (UTF-16 code units, as a page's strings count them) the UTF-8
// text holds.
int characters(const char *utf8, int size);
inline int characters(const QByteArray &utf8) { return characters(utf8.constData(), utf8.size()); }

} // namespace CompactJson

#endif // COMPACTJSON_H
