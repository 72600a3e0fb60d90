#ifndef JSONDEPTH_H
#define JSONDEPTH_H

#include "tamselprotocol.h"

class QJsonArray;
class QJsonObject;

namespace JsonDepth {

// Qt's JSON parser takes 1,024 levels, the outermost object counted as one; its writer
// recurses, so a deeper object built in code would exhaust the stack while it is written.
constexpr int Limit = Protocol::MaxDepth;

// Whether the value nests no deeper than limit levels, itself counted as one. Looks at
// every container once, without recursion; what it holds grows with the depth alone.
bool within(const QJsonObject &object, int limit = Limit);
// The same for an array.
bool within(const QJsonArray &array, int limit = Limit);

} // namespace JsonDepth

#endif // JSONDEPTH_H
