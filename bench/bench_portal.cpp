// The portal address of a teacher window, from a token reply with a 1 KiB token.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "floors.h"
#include "pluginwebview.h"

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

// A teacher window whose portal has been opened once with the reply.
struct OpenedPortal
{
    OpenedPortal()
    {
        rig.host.reply = asReply(reply);
        view = rig.teacherWindow();
        rig.plugin.loadPortal(view);
    }

    // The base is configuration, not work: the floor takes the one the plugin chose.
    QString base() const { return view->url().left(view->url().indexOf(QLatin1Char('?'))); }

    BenchRig rig;
    const Floor::TokenReply reply = tokenReply();
    PluginWebView *view = nullptr;
};

void portalAddress(benchmark::State &state)
{
    OpenedPortal portal;
    if (portal.view->url() != Floor::portalAddress(portal.base(), portal.reply)) {
        state.SkipWithError("the window did not receive the portal address");
        return;
    }
    for (auto _ : state)
        portal.rig.plugin.loadPortal(portal.view);
}

void portalAddressFloor(benchmark::State &state)
{
    const OpenedPortal portal;
    const QString base = portal.base();
    for (auto _ : state) {
        QString address = Floor::portalAddress(base, portal.reply);
        benchmark::DoNotOptimize(address);
    }
}

} // namespace

void registerPortalBenchmarks()
{
    registerRouteAndFloor("PortalAddress", portalAddress, portalAddressFloor, {}, 0, RouteGoal);
}
