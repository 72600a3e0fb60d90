#ifndef JSONDEPTH_H
#define JSONDEPTH_H

class QJsonObject;

namespace JsonDepth {

// Qt's JSON parser takes 1,024 levels, the outermost object counted as one; its writer
// recurses, so a deeper object built in code would exhaust the stack while it is written.
constexpr int Limit = 1024;

// Whether the object nests no deeper than Limit. Looks at every container once,
// without recursion.
bool within(const QJsonObject &object);

} // namespace JsonDepth

#endif // JSONDEPTH_H
