#ifndef FAKEHOST_H
#define FAKEHOST_H

#include "itoolhost.h"

#include <QJsonObject>
#include <QList>

#include <functional>

// A host request channel that records every request and answers a scripted reply.
class FakeHost : public IToolHost
{
public:
    void request(const QJsonObject &objRequest, QJsonObject &objResponse) override
    {
        requests.append(objRequest);
        if (onRequest)
            onRequest();
        objResponse = reply;
    }

    QJsonObject reply;
    QList<QJsonObject> requests;
    // Runs inside the request, to see what the plugin's caller is doing at that moment.
    std::function<void()> onRequest;
};

#endif // FAKEHOST_H
