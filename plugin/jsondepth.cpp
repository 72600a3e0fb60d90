#include "jsondepth.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <vector>

namespace JsonDepth {

namespace {

struct Container
{
    QJsonValue value;
    int depth;
};

template<typename Values>
bool push(const Values &values, int depth, std::vector<Container> &todo)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const QJsonValue value = *it;
        if (value.isObject() || value.isArray()) {
            if (depth + 1 > Limit)
                return false;
            todo.push_back({value, depth + 1});
        }
    }
    return true;
}

} // namespace

bool within(const QJsonObject &object)
{
    std::vector<Container> todo;
    if (!push(object, 1, todo))
        return false;
    while (!todo.empty()) {
        const Container next = std::move(todo.back());
        todo.pop_back();
        const bool fits = next.value.isObject() ? push(next.value.toObject(), next.depth, todo)
                                                : push(next.value.toArray(), next.depth, todo);
        if (!fits)
            return false;
    }
    return true;
}

} // namespace JsonDepth
