#include "jsondepth.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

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
    std::vector<Frame> frames;
    frames.reserve(size_t(qMin(limit, 32)));
    frames.push_back(outermost);
    while (!frames.empty()) {
        if (frames.back().atEnd()) {
            frames.pop_back();
            continue;
        }
        const QCborValueRef value = frames.back().next();
        const QCborValue::Type type = value.type();
        if (type != QCborValue::Map && type != QCborValue::Array)
            continue;
        if (int(frames.size()) == limit)
            return false;
        if (type == QCborValue::Map)
            frames.emplace_back(value.toMap());
        else
            frames.emplace_back(value.toArray());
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
