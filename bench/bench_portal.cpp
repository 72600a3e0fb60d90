// The portal address of a teacher window, from a token reply with a 1 KiB token.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "floors.h"
#include "interleaved.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"

namespace {

Floor::TokenReply tokenReply()
{
    // Token alphabets include the characters that need encoding.
    const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
    QString token;
    for (int i = 0; i < 1024; ++i)
        token.append(alphabet.at((i * 7 + i / 3) % alphabet.size()));
    return {
        QStringLiteral("wexa-app-0001"),
        QStringLiteral("conf-20240611-0930"),
        token,
        QStringLiteral("1718098200"),
        QStringLiteral("zh-CN"),
        QStringLiteral("product"),
        QJsonObject{{QStringLiteral("id"), QStringLiteral("t-1001")},
                    {QStringLiteral("name"), QStringLiteral("王老师")},
                    {QStringLiteral("role"), QStringLiteral("teacher")}},
    };
}

QJsonObject asReply(const Floor::TokenReply &reply)
{
    return QJsonObject{
        {QStringLiteral("appid"), reply.appId},
        {QStringLiteral("conferenceId"), reply.conferenceId},
        {QStringLiteral("token"), reply.token},
        {QStringLiteral("expire"), reply.expire},
        {QStringLiteral("lang"), reply.lang},
        {QStringLiteral("host"), true},
        {QStringLiteral("env"), reply.env},
        {QStringLiteral("user"), reply.user},
    };
}

// The route: loadPortal on a teacher window. The floor is the least the contract
// allows: the "getToken" request made on the host channel, the reply's keys read with
// their types, the side taken from "host" and the base from "env", the three identity
// properties stored on the window, the token and the user object's text encoded, the
// address concatenated and given to the window. The plugin also hands the window the
// origins it serves, which the contract does not ask for; the floor leaves that out.
void portalAddress(benchmark::State &state)
{
    BenchRig rig;
    const Floor::TokenReply reply = tokenReply();
    rig.host.reply = asReply(reply);
    PluginWebView *view = rig.teacherWindow();
    rig.plugin.loadPortal(view);
    // The base is configuration, not work: the floor takes the one the plugin chose.
    const QString base = view->url().left(view->url().indexOf(QLatin1Char('?')));

    PluginWebView floorView;
    IToolHost *host = &rig.host;
    const auto floor = [&] {
        const QJsonObject request{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::GetToken)}};
        QJsonObject response;
        host->request(request, response);
        const Floor::TokenReply read = Floor::readReply(response);
        const QJsonValue side = response.value(QLatin1String(Protocol::HostKey));
        const bool teacher = side.isBool() && side.toBool();
        const bool product = read.env == QLatin1String(Protocol::ProductEnv);
        floorView.setProperty(ViewState::Participant, read.user);
        floorView.setProperty(ViewState::WexaAppId, read.appId);
        floorView.setProperty(ViewState::MeetingId, read.conferenceId);
        floorView.setUrl(Floor::portalAddress(teacher && product ? base : QString(), read));
    };
    floor();
    if (view->url() != Floor::portalAddress(base, reply) || floorView.url() != view->url()
        || view->property(ViewState::MeetingId).toString() != reply.conferenceId) {
        state.SkipWithError("the window did not receive the portal address and identity");
        return;
    }
    Floor::timeRoute(state, [&] { rig.plugin.loadPortal(view); }, floor);
}

} // namespace

void registerPortalBenchmarks()
{
    registerRouteAndFloor("PortalAddress", portalAddress, {}, RouteGoal);
}
