#include "jsondepth.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QVarLengthArray>

namespace JsonDepth {

namespace {

// A JSON object shares its storage with the CBOR map it converts to: the walk reads each
// element's type in place, without making a string of every string value. It keeps one
// frame a level, where it is in that container and where the container ends, so what it
// holds grows with the depth and not with how many values a container has. The frames
// hold no reference of their own: the outermost container, which the caller keeps for
// the walk, holds every container inside it.
struct Frame
{
    Frame() : isMap(false) {}
    Frame(const QCborMap &map) : isMap(true), mapAt(map.constBegin()), mapEnd(map.constEnd()) {}
    Frame(const QCborArray &array) : isMap(false), arrayAt(array.constBegin()), arrayEnd(array.constEnd()) {}

    bool atEnd() const { return isMap ? mapAt == mapEnd : arrayAt == arrayEnd; }
    // The next value, which the walk moves past.
    const QCborValueRef next() { return isMap ? (mapAt++).value() : *arrayAt++; }

    bool isMap;
    QCborMap::ConstIterator mapAt;
    QCborMap::ConstIterator mapEnd;
    QCborArray::ConstIterator arrayAt;
    QCborArray::ConstIterator arrayEnd;
};

bool walk(const Frame &outermost, int limit)
{
    if (limit < 1)
        return false;
    // Most values a host sends are a few levels deep: their frames need no allocation.
    QVarLengthArray<Frame, 16> frames;
    frames.append(outermost);
    while (!frames.isEmpty()) {
        if (frames.last().atEnd()) {
            frames.removeLast();
            continue;
        }
        const QCborValueRef value = frames.last().next();
        const QCborValue::Type type = value.type();
        if (type != QCborValue::Map && type != QCborValue::Array)
            continue;
        if (int(frames.size()) == limit)
            return false;
        if (type == QCborValue::Map)
            frames.append(Frame(value.toMap()));
        else
            frames.append(Frame(value.toArray()));
    }
    return true;
}

} // namespace

bool within(const QJsonObject &object, int limit)
{
    const QCborMap map = QCborMap::fromJsonObject(object);
    return walk(Frame(map), limit);
}

bool within(const QJsonArray &array, int limit)
{
    const QCborArray cbor = QCborArray::fromJsonArray(array);
    return walk(Frame(cbor), limit);
}

} // namespace JsonDepth
