/*
 * Answers the plugin's token requests according to whose host call is running. The host puts a
 * caller in with enter and restores the earlier one with leave, and request reads it to choose the
 * teacher's or a seat's reply. Both the request and its answer are recorded in the traffic.
 */
#include "classroom/tokenservice.h"

#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonDocument>

namespace {

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The traffic panel is on screen and in logs: the token never goes there.
QJsonObject withoutSecrets(QJsonObject reply)
{
    // Works on a copy, so the plugin still gets the real token; only the key at the top level is
    // masked.
    if (reply.contains(QLatin1String(Protocol::TokenKey)))
        reply.insert(QLatin1String(Protocol::TokenKey), QStringLiteral("***"));
    return reply;
}

} // namespace

TokenService::Caller TokenService::Caller::teacherWindow()
{
    Caller caller;
    caller.known = true;
    caller.teacher = true;
    return caller;
}

TokenService::Caller TokenService::Caller::student(int seat)
{
    Caller caller;
    caller.known = true;
    caller.seat = seat;
    return caller;
}

// Empty for an unknown caller, as between host calls; the traffic rows of a request carry this
// name.
QString TokenService::Caller::name() const
{
    if (!known)
        return QString();
    return teacher ? QStringLiteral("teacher") : QStringLiteral("student %1").arg(seat);
}

// The settings are held by reference and must outlive this service.
TokenService::TokenService(const HostSettings &settings, TrafficLog *traffic)
    : m_settings(settings)
    , m_traffic(traffic)
{
}

TokenService::Caller TokenService::enter(const Caller &caller)
{
    const Caller previous = m_caller;
    m_caller = caller;
    return previous;
}

void TokenService::request(const QJsonObject &objRequest, QJsonObject &objResponse)
{
    const QString name = m_caller.name();
    m_traffic->record(TrafficLog::Crossing::PluginToHost, name, QStringLiteral("request"), text(objRequest));

    // Another request type, or a token request with no known caller, gets an empty object, which
    // also clears anything the plugin had left in objResponse.
    if (objRequest.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::GetToken)
        || !m_caller.known) {
        objResponse = QJsonObject();
        m_traffic->record(TrafficLog::Crossing::HostToPlugin, name, QStringLiteral("reply"),
                          QStringLiteral("{} (not a token request made for a window being handled)"));
        return;
    }
    objResponse = m_caller.teacher ? m_settings.teacherReply() : m_settings.studentReply(m_caller.seat);
    m_traffic->record(TrafficLog::Crossing::HostToPlugin, name, QStringLiteral("reply"),
                      text(withoutSecrets(objResponse)));
}
