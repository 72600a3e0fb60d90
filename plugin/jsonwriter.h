#ifndef JSONWRITER_H
#define JSONWRITER_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <limits>

// Writes the text QJsonDocument's compact form gives, byte for byte, without building a
// document first: the same escapes, the same numbers, keys in the object's own order.
// The writer recurses: callers keep nesting within the channel's depth limit, or give
// appendWithin the most it may nest.
namespace JsonWriter {

constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();
constexpr int NoDepthLimit = std::numeric_limits<int>::max();

void append(QByteArray &out, const QJsonObject &object);
void append(QByteArray &out, const QJsonArray &array);
// A lone value, as it stands inside an array.
void append(QByteArray &out, const QJsonValue &value);

struct Written
{
    qint64 units = 0;     // UTF-16 units added, as a page counts them
    bool complete = true; // the whole text; otherwise a head of it, in whole characters
    bool tooDeep = false; // it stopped at a value nested deeper than it may
};

// As append, until the text added is past maxUnits UTF-16 units or reaches a value nested
// deeper than maxDepth levels, the array counted as one: then it stops soon after and
// keeps the head it wrote. A complete text may still be past maxUnits by its last few
// characters. The depth is checked on the way, so a value of any depth is safe here.
Written appendWithin(QByteArray &out, const QJsonArray &array, qint64 maxUnits,
                     int maxDepth = NoDepthLimit);

// As append of an object, but for the array at outerKey -> innerKey, which is left out:
// its place in out is returned, or -1 when the object has no such array.
int appendLeavingOut(QByteArray &out, const QJsonObject &object, QLatin1String outerKey,
                     QLatin1String innerKey);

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
