#ifndef JSONWRITER_H
#define JSONWRITER_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

// Writes the text QJsonDocument's compact form gives, byte for byte, without building a
// document first: the same escapes, the same numbers, keys in the object's own order.
// Callers keep nesting within the channel's depth limit; the writer recurses.
namespace JsonWriter {

void append(QByteArray &out, const QJsonObject &object);
void append(QByteArray &out, const QJsonArray &array);
// A lone value, as it stands inside an array.
void append(QByteArray &out, const QJsonValue &value);

// As append, while the text added stays within maxUnits UTF-16 units (what a page
// receives is counted in those). Returns how many units it added; past the limit it
// stops soon after, leaves out as it was and returns -1.
qint64 appendWithin(QByteArray &out, const QJsonArray &array, qint64 maxUnits);

inline QByteArray write(const QJsonObject &object)
{
    QByteArray out;
    append(out, object);
    return out;
}

inline QByteArray write(const QJsonArray &array)
{
    QByteArray out;
    append(out, array);
    return out;
}

} // namespace JsonWriter

#endif // JSONWRITER_H
