/*
 * Drives one plugin through a lesson and writes what crosses between host, plugin and pages to the
 * traffic log. After attach, start makes the plugin show the teacher's window, which is adopted on
 * widgetShowed; the started signal then fetches the first snapshot for the relay, and later
 * dataSended signals pass it the changes. Calls into the plugin go through hostCall, which sets
 * whose token applies. Host calls and signal handlers share m_depth, so nested work counts as one
 * turn of the traffic.
 */
#include "classroom.h"

#include "itoolplugin.h"
#include "pluginwebview.h"
#include "relay/lessonrelay.h"
#include "relay/localtransport.h"
#include "network/roughnetwork.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonDocument>

namespace {

using Crossing = TrafficLog::Crossing;

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

Classroom::Classroom(const HostSettings &settings, TrafficLog *traffic, QObject *parent)
    : Classroom(settings, traffic, nullptr, parent)
{
}

// The token service is built from the member m_settings, not from the argument, so m_settings must
// stay declared before m_tokens.
Classroom::Classroom(const HostSettings &settings, TrafficLog *traffic, LessonTransport *transport,
                     QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_traffic(traffic)
    , m_tokens(m_settings, traffic)
{
    if (!transport)
        transport = new LocalTransport(this);
    m_relay = new LessonRelay(transport, this, this);
    connect(m_relay, &LessonRelay::lessonOpened, this, &Classroom::lessonOpened);
    connect(m_relay, &LessonRelay::lessonClosed, this, &Classroom::lessonClosed);
    connect(m_relay, &LessonRelay::remoteStudentsChanged, this, &Classroom::remoteStudentsChanged);
}

// The plugin may outlive the classroom and would be left with a pointer into it. The channel is
// cleared only if it is still this one, so another host's is left alone; m_plugin is already null
// if the plugin went first.
Classroom::~Classroom()
{
    if (m_plugin && m_plugin->m_pHost == &m_tokens)
        m_plugin->m_pHost = nullptr;
}

bool Classroom::isLessonOpen() const
{
    return m_relay->isLessonOpen();
}

QString Classroom::lessonCode() const
{
    return m_relay->lessonCode();
}

int Classroom::remoteStudents() const
{
    return m_relay->remoteStudents();
}

const QVector<QJsonObject> &Classroom::changes() const
{
    return m_relay->changes();
}

// The call is recorded before it is made, so the rows it causes come after it. Calls nest: one for
// student 2 made inside one for the teacher takes m_depth from 1 to 2 and back, and leave then
// restores the teacher as caller. Only the outermost call, back at depth 0, marks the end of the
// turn.
void Classroom::hostCall(const Caller &caller, const QString &window, const QString &name,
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

// Takes one plugin at a time: null, or a second while the first still exists, is refused. The
// plugin stays attached even when init returns false.
bool Classroom::attach(IToolPlugin *plugin)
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
    // The channel and the signal handlers are in place before init, so requests and signals made
    // from inside it are already answered and recorded.
    plugin->m_pHost = &m_tokens;
    connectPlugin();

    bool ok = false;
    hostCall(Caller{}, QString(), QStringLiteral("init"), QString(), [&] { ok = plugin->init(); });
    return ok;
}

void Classroom::connectPlugin()
{
    IToolPlugin *plugin = m_plugin;
    // Signals arrive inside a host call or a page report; what the handlers call in turn
    // belongs to that same turn.
    auto handle = [this](const QWidget *window, const QString &name, const QString &detail,
                         auto &&then) {
        // Recorded before the handler runs, so that whatever it sets off is listed below its
        // cause.
        m_traffic->record(Crossing::PluginToHost, windowName(window), name, detail);
        ++m_depth;
        then();
        --m_depth;
    };
    auto nothing = [] {};

    // The slots capture by copy because handle and nothing are locals, gone by the time a signal
    // arrives. A null window is recorded under an empty name.
    connect(plugin, &IToolPlugin::stoped, this,
            [=] { handle(nullptr, QStringLiteral("stoped"), QString(), nothing); });
    connect(plugin, &IToolPlugin::started, this, [=](QWidget *pWidget) {
        handle(pWidget, QStringLiteral("started"), QString(), [=] { onStarted(pWidget); });
    });
    connect(plugin, &IToolPlugin::actived, this, [=](QWidget *pWidget) {
        handle(pWidget, QStringLiteral("actived"), QString(), nothing);
    });
    connect(plugin, &IToolPlugin::widgetShowed, this, [=](QWidget *pWidget) {
        // Adopted first, so that the record already names the window.
        adoptShownWindow(pWidget);
        handle(pWidget, QStringLiteral("widgetShowed"), QString(), [=] { onWidgetShowed(pWidget); });
    });
    connect(plugin, &IToolPlugin::tipsShowed, this, [=](const QString &strTips) {
        handle(nullptr, QStringLiteral("tipsShowed"), strTips, nothing);
    });
    connect(plugin, &IToolPlugin::widgetVisibled, this, [=](QWidget *pWidget, bool visiable) {
        handle(pWidget, QStringLiteral("widgetVisibled"),
               visiable ? QStringLiteral("true") : QStringLiteral("false"), nothing);
    });
    // The change leaves for its readers first; its text is written for the traffic after,
    // in the place and at the time it had.
    connect(plugin, &IToolPlugin::dataSended, this, [=](QWidget *pWidget, const QJsonObject &objData) {
        const int held = m_traffic->hold(Crossing::PluginToHost, windowName(pWidget), QStringLiteral("dataSended"));
        ++m_depth;
        onDataSended(pWidget, objData);
        --m_depth;
        m_traffic->fill(held, text(objData));
    });
    connect(plugin, &IToolPlugin::dataRequested, this,
            [=](QWidget *pWidget, const QJsonObject &objData) {
                handle(pWidget, QStringLiteral("dataRequested"), text(objData),
                       [=] { onDataRequested(pWidget, objData); });
            });
}

void Classroom::watchWindow(QWidget *window)
{
    // A window keeps its name for life: reports still name it after it has left the lesson.
    m_names.insert(window, windowName(window));
    // The name must go with the window, since a later window could be given the same address and
    // would inherit it. The pointer serves only as a key here.
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_names.remove(gone); });
    auto *view = qobject_cast<PluginWebView *>(window);
    // Other kinds of widget get a name but have no page whose calls and reports could be recorded.
    if (!view)
        return;
    connect(view, &PluginWebView::sig_invoked, this,
            [this, view](const QString &strName, const QString &strText) {
                m_traffic->record(Crossing::PluginToPage, windowName(view), strName, strText);
            });
    connect(view, &PluginWebView::sig_ready, this, [this, view](const QJsonObject &objReport) {
        m_traffic->recordReport(windowName(view), QStringLiteral("ready"), text(objReport));
    });
    connect(view, &PluginWebView::sig_business, this,
            [this, view](const QString &strName, const QJsonObject &objEvent, const QString &strText) {
                QString detail = text(objEvent);
                if (!strText.isEmpty())
                    detail += QLatin1Char(' ') + strText;
                m_traffic->recordReport(windowName(view), QStringLiteral("business ") + strName,
                                        detail);
            });
}

// Does nothing without a plugin, while a teacher's window exists, or where the teacher is
// elsewhere. Calling as the teacher matters beyond the token: adoptShownWindow recognises the
// teacher's window by that caller.
void Classroom::start()
{
    if (!m_plugin || m_teacher || !m_teacherHere)
        return;
    hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("start"), QString(),
             [this] { m_plugin->start(); });
}

void Classroom::adoptShownWindow(QWidget *window)
{
    // The plugin shows the teacher's window from inside start.
    if (window && !m_teacher && !seatOf(window) && m_tokens.caller().known && m_tokens.caller().teacher)
        m_teacher = window;
}

// A window that already has a seat is skipped, because openStudentWindow watches and announces it
// itself. A window shown again is skipped too, so it is placed once.
void Classroom::onWidgetShowed(QWidget *window)
{
    if (!window || seatOf(window) || m_shown.contains(window))
        return;
    // Entries of windows deleted since have turned null; dropping them keeps the list from growing
    // over many lessons.
    m_shown.removeAll(nullptr);
    m_shown.append(window);
    watchWindow(window);
    emit windowOpened(window, windowName(window));
}

// Only widgetShowed sets m_teacher, so the plugin has to show the window before it reports it
// started; otherwise the lesson does not open here.
void Classroom::onStarted(QWidget *window)
{
    if (!window || window != m_teacher)
        return;
    QJsonObject snapshot;
    hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("data"), QString(),
             [&] { snapshot = m_plugin->data(window); });
    // Passed on after the data call has returned, so what the relay does next no longer runs
    // inside that call.
    m_relay->teacherStarted(snapshot);
}

// A window that is neither the teacher's nor in a seat is ignored, so a student's window whose
// seat was freed by closeSeat no longer reaches the relay.
void Classroom::onDataSended(QWidget *window, const QJsonObject &snapshot)
{
    if (window && window == m_teacher)
        m_relay->teacherChanged(snapshot);
    else if (const Seat *seat = seatOf(window))
        m_relay->studentChanged(seat->number, snapshot);
}

// Only the removed event changes anything here; other requests are just recorded in the traffic.
void Classroom::onDataRequested(QWidget *window, const QJsonObject &request)
{
    if (!window || request.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::RemovedEvent))
        return;
    if (window == m_teacher) {
        // The relay hears of the end while m_teacher is still set. Clearing it afterwards is what
        // lets start open a new lesson.
        m_relay->teacherEnded(request);
        // The plugin deletes the teacher's window itself once this signal is delivered.
        m_teacher = nullptr;
        emit windowClosed(window);
    } else if (Seat *seat = seatOf(window)) {
        // Freed before the signal, so listeners already find the seat empty and openWindow can
        // fill it again.
        seat->window = nullptr;
        emit windowClosed(window);
    }
}
