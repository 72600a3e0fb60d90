/*
 * Drives one plugin as its host and logs what passes between host, plugin and page. Calls into the
 * plugin go through hostCall, which records the call, sets whose token may be asked for and counts
 * the nesting depth. Signals coming back are recorded and passed on as this object's own signals,
 * still inside the call that caused them. When the outermost call or turn ends, the traffic is
 * marked once. A plugin has to be attached before the other calls have an effect.
 */
#include "classroom/pluginhost.h"

#include "pluginwebview.h"
#include "traffic/trafficlog.h"

#include <QJsonDocument>

namespace {

using Crossing = TrafficLog::Crossing;

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The token service keeps a reference to the settings, so it is given the member copy and not the
// parameter, which may end sooner. m_settings must stay declared before m_tokens, since members
// are built in that order.
PluginHost::PluginHost(const HostSettings &settings, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_traffic(traffic)
    , m_tokens(m_settings, traffic)
{
}

// The plugin may outlive this object, while its host channel is a member that ends here, so the
// pointer is cleared. It is left alone if the plugin is already gone or has been given another
// channel.
PluginHost::~PluginHost()
{
    if (m_plugin && m_plugin->m_pHost == &m_tokens)
        m_plugin->m_pHost = nullptr;
}

QString PluginHost::nameOf(const QWidget *window) const
{
    return m_namer ? m_namer(window) : QString();
}

// The crossing is recorded before the call, so that whatever the call sets off is listed after it.
// Calls can nest: the previous caller is put back afterwards, so an outer call gets its own token
// again once an inner one for another window returns.
void PluginHost::hostCall(const Caller &caller, const QString &window, const QString &name,
                          const QString &detail, const std::function<void()> &call)
{
    m_traffic->record(Crossing::HostToPlugin, window, name, detail);
    const Caller previous = m_tokens.enter(caller);
    ++m_depth;
    call();
    --m_depth;
    m_tokens.leave(previous);
    if (m_depth == 0)
        m_traffic->mark();
}

// Groups work into one turn without recording a crossing or changing the caller; host calls made
// inside it leave the mark to this function.
void PluginHost::turn(const std::function<void()> &work)
{
    ++m_depth;
    work();
    --m_depth;
    if (m_depth == 0)
        m_traffic->mark();
}

// Refuses null, and a second plugin while the first one lives. The members, the channel and the
// signal connections are all in place before init runs, so init can use them and signals it sends
// are recorded. The plugin stays held even when init returns false.
bool PluginHost::attach(IToolPlugin *plugin)
{
    if (!plugin || m_plugin)
        return false;
    m_plugin = plugin;

    const WindowLayout &layout = m_settings.layout;
    plugin->m_fLeft = layout.left;
    plugin->m_fTop = layout.top;
    plugin->m_fWidth = layout.width;
    plugin->m_fHeight = layout.height;
    plugin->m_fMinWidth = layout.minWidth;
    plugin->m_fMinHeight = layout.minHeight;
    plugin->m_fMaxWidth = layout.maxWidth;
    plugin->m_fMaxHeight = layout.maxHeight;
    plugin->m_nZOrder = layout.zOrder;
    plugin->m_strLayer = layout.layer;
    plugin->m_strTitle = layout.title;
    plugin->m_pHost = &m_tokens;
    connectPlugin();

    bool ok = false;
    // The default caller is not known, so a token request made during init gets an empty reply.
    hostCall(Caller{}, QString(), QStringLiteral("init"), QString(), [&] { ok = plugin->init(); });
    return ok;
}

void PluginHost::start()
{
    if (m_plugin)
        hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("start"), QString(),
                 [this] { m_plugin->start(); });
}

QWidget *PluginHost::createWidget(const Caller &caller, const QString &name)
{
    QWidget *window = nullptr;
    if (m_plugin)
        hostCall(caller, name, QStringLiteral("createWidget"), QString(), [&] { window = m_plugin->createWidget(); });
    return window;
}

QJsonObject PluginHost::data(const Caller &caller, const QString &name, QWidget *window)
{
    QJsonObject snapshot;
    if (m_plugin)
        hostCall(caller, name, QStringLiteral("data"), QString(), [&] { snapshot = m_plugin->data(window); });
    return snapshot;
}

void PluginHost::recvData(const Caller &caller, const QString &name, QWidget *window, const QJsonObject &message,
                          const QString &detail)
{
    if (m_plugin)
        hostCall(caller, name, QStringLiteral("recvData"), detail, [&] { m_plugin->recvData(window, message); });
}

void PluginHost::closeWidget(const Caller &caller, const QString &name, QWidget *window)
{
    if (m_plugin)
        hostCall(caller, name, QStringLiteral("closeWidget"), QString(), [&] { m_plugin->closeWidget(window); });
}

void PluginHost::connectPlugin()
{
    IToolPlugin *plugin = m_plugin;
    // Signals arrive inside a host call or a page report; what the handlers call in turn
    // belongs to that same turn.
    auto handle = [this](const QWidget *window, const QString &name, const QString &detail,
                         auto &&then) {
        // Raising the depth keeps a host call made by a receiver from marking the traffic early.
        // If start shows a window and a receiver of windowShown calls data, the depth goes 1 for
        // start, 2 here and 3 for data, and the mark comes only when start brings it back to 0.
        m_traffic->record(Crossing::PluginToHost, nameOf(window), name, detail);
        ++m_depth;
        then();
        --m_depth;
    };
    auto nothing = [] {};

    // These slots outlive this function, so they capture handle and nothing by value; a reference
    // to either local would dangle.
    connect(plugin, &IToolPlugin::stoped, this,
            [=] { handle(nullptr, QStringLiteral("stoped"), QString(), nothing); });
    connect(plugin, &IToolPlugin::started, this, [=](QWidget *window) {
        handle(window, QStringLiteral("started"), QString(), [=] { emit started(window); });
    });
    connect(plugin, &IToolPlugin::actived, this, [=](QWidget *window) {
        handle(window, QStringLiteral("actived"), QString(), nothing);
    });
    connect(plugin, &IToolPlugin::widgetShowed, this, [=](QWidget *window) {
        // The plugin shows the teacher's window from inside start.
        emit windowShowing(window, m_tokens.caller().known && m_tokens.caller().teacher);
        handle(window, QStringLiteral("widgetShowed"), QString(), [=] { emit windowShown(window); });
    });
    connect(plugin, &IToolPlugin::tipsShowed, this, [=](const QString &tips) {
        handle(nullptr, QStringLiteral("tipsShowed"), tips, nothing);
    });
    connect(plugin, &IToolPlugin::widgetVisibled, this, [=](QWidget *window, bool visible) {
        handle(window, QStringLiteral("widgetVisibled"),
               visible ? QStringLiteral("true") : QStringLiteral("false"), nothing);
    });
    // The change leaves for its readers first; its text is written for the traffic after,
    // in the place and at the time it had.
    connect(plugin, &IToolPlugin::dataSended, this, [=](QWidget *window, const QJsonObject &snapshot) {
        const int held = m_traffic->hold(Crossing::PluginToHost, nameOf(window), QStringLiteral("dataSended"));
        ++m_depth;
        emit dataSent(window, snapshot);
        --m_depth;
        m_traffic->fill(held, text(snapshot));
    });
    connect(plugin, &IToolPlugin::dataRequested, this, [=](QWidget *window, const QJsonObject &request) {
        handle(window, QStringLiteral("dataRequested"), text(request), [=] { emit dataRequested(window, request); });
    });
}

// A null window, or one that is not a PluginWebView, is ignored. Call this once for each window: a
// second call would connect again and record each event twice. The captured view is the sender
// itself, so it exists whenever a slot runs.
void PluginHost::watchPage(QWidget *window)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    if (!view)
        return;
    connect(view, &PluginWebView::sig_invoked, this, [this, view](const QString &name, const QString &text) {
        m_traffic->record(Crossing::PluginToPage, nameOf(view), name, text);
    });
    connect(view, &PluginWebView::sig_ready, this, [this, view](const QJsonObject &report) {
        m_traffic->recordReport(nameOf(view), QStringLiteral("ready"), text(report));
    });
    connect(view, &PluginWebView::sig_business, this,
            [this, view](const QString &name, const QJsonObject &event, const QString &eventText) {
                QString detail = text(event);
                if (!eventText.isEmpty())
                    detail += QLatin1Char(' ') + eventText;
                m_traffic->recordReport(nameOf(view), QStringLiteral("business ") + name, detail);
            });
}
