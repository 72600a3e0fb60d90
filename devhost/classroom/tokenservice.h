#ifndef TOKENSERVICE_H
#define TOKENSERVICE_H

#include "classroom/hostsettings.h"
#include "itoolhost.h"

#include <QJsonObject>
#include <QString>

class TrafficLog;

// The host's request channel: answers "getToken" for the window whose host call is in
// progress, and nothing outside one.
class TokenService : public IToolHost
{
public:
    // Whose call into the plugin is in progress.
    struct Caller
    {
        bool known = false;
        bool teacher = false;
        int seat = 0;

        static Caller teacherWindow();
        static Caller student(int seat);
        QString name() const;
    };

    TokenService(const HostSettings &settings, TrafficLog *traffic);

    // Swaps in the caller for the duration of a host call; returns the one it replaces.
    Caller enter(const Caller &caller);
    void leave(const Caller &previous) { m_caller = previous; }
    const Caller &caller() const { return m_caller; }

    void request(const QJsonObject &objRequest, QJsonObject &objResponse) override;

private:
    const HostSettings &m_settings;
    TrafficLog *m_traffic;
    Caller m_caller;
};

#endif // TOKENSERVICE_H
