#include "jsondepth.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace JsonDepth {

namespace {

struct Container
{
    QCborValue value;
    int depth;
};

// A JSON object shares its storage with the CBOR map it converts to: the walk reads each
// element's type in place, without making a string of every string value.
bool pushOne(const QCborValueRef &value, int depth, int limit, std::vector<Container> &todo)
{
    if (!value.isMap() && !value.isArray())
        return true;
    if (depth + 1 > limit)
        return false;
    todo.push_back({QCborValue(value), depth + 1});
    return true;
}

bool push(const QCborMap &map, int depth, int limit, std::vector<Container> &todo)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (!pushOne(it.value(), depth, limit, todo))
            return false;
    return true;
}

bool push(const QCborArray &array, int depth, int limit, std::vector<Container> &todo)
{
    for (auto it = array.constBegin(); it != array.constEnd(); ++it)
        if (!pushOne(*it, depth, limit, todo))
            return false;
    return true;
}

bool withinFrom(QCborValue outermost, int limit)
{
    if (limit < 1)
        return false;
    std::vector<Container> todo;
    todo.push_back({std::move(outermost), 1});
    while (!todo.empty()) {
        const Container next = std::move(todo.back());
        todo.pop_back();
        const bool fits = next.value.isMap() ? push(next.value.toMap(), next.depth, limit, todo)
                                             : push(next.value.toArray(), next.depth, limit, todo);
        if (!fits)
            return false;
    }
    return true;
}

} // namespace

bool within(const QJsonObject &object, int limit)
{
    return withinFrom(QCborMap::fromJsonObject(object), limit);
}

bool within(const QJsonArray &array, int limit)
{
    return withinFrom(QCborArray::fromJsonArray(array), limit);
}

} // namespace JsonDepth
