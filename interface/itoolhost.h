#ifndef ITOOLHOST_H
#define ITOOLHOST_H

#include <QJsonObject>

// The host's request channel. The host fills objResponse before request() returns.
class IToolHost
{
public:
    virtual void request(const QJsonObject &objRequest, QJsonObject &objResponse) = 0;
    virtual ~IToolHost() = default;
};

#endif // ITOOLHOST_H
