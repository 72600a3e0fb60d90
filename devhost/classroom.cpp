#include "classroom.h"

#include "itoolplugin.h"
#include "pluginwebview.h"
#include "roughnetwork.h"
#include "tamselprotocol.h"
#include "trafficlog.h"

#include <QJsonDocument>

namespace {

using Crossing = TrafficLog::Crossing;

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The traffic panel is on screen and in logs: the token never goes there.
QJsonObject withoutSecrets(QJsonObject reply)
{
    if (reply.contains(QLatin1String(Protocol::TokenKey)))
        reply.insert(QLatin1String(Protocol::TokenKey), QStringLiteral("***"));
    return reply;
}

// A recording names its seats; one that names a thousand is no lesson.
constexpr int MaxReplaySeats = 64;

QString studentName(int number)
{
    return QStringLiteral("student %1").arg(number);
}

} // namespace

Classroom::Classroom(const HostSettings &settings, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_traffic(traffic)
{
}

Classroom::~Classroom()
{
    if (m_plugin && m_plugin->m_pHost == this)
        m_plugin->m_pHost = nullptr;
}

template<typename Call>
void Classroom::hostCall(const Caller &caller, const QString &window, const QString &name,
                         const QString &detail, Call &&call)
{
    m_traffic->record(Crossing::HostToPlugin, window, name, detail);
    const Caller previous = m_caller;
    m_caller = caller;
    ++m_depth;
    call();
    --m_depth;
    m_caller = previous;
    if (m_depth == 0)
        m_traffic->mark();
}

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
    plugin->m_pHost = this;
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
        m_traffic->record(Crossing::PluginToHost, windowName(window), name, detail);
        ++m_depth;
        then();
        --m_depth;
    };
    auto nothing = [] {};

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
    connect(plugin, &IToolPlugin::dataSended, this,
            [=](QWidget *pWidget, const QJsonObject &objData) {
                handle(pWidget, QStringLiteral("dataSended"), text(objData),
                       [=] { onDataSended(pWidget, objData); });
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
    connect(window, &QObject::destroyed, this, [this](QObject *gone) { m_names.remove(gone); });
    auto *view = qobject_cast<PluginWebView *>(window);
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

void Classroom::addSeats(int count)
{
    for (int i = 0; i < count; ++i)
        joinStudent();
}

int Classroom::joinStudent()
{
    Seat seat;
    seat.number = m_seats.size() + 1;
    m_seats.append(seat);
    emit seatsChanged();
    if (m_lessonOpen) {
        openStudentWindow(m_seats.last());
        catchUp(m_seats.last());
    }
    return seat.number;
}

bool Classroom::rejoinStudent(int number)
{
    if (!m_lessonOpen || number < 1 || number > m_seats.size())
        return false;
    Seat &seat = m_seats[number - 1];
    if (!seat.window)
        openStudentWindow(seat);
    catchUp(seat);
    return true;
}

void Classroom::start()
{
    if (!m_plugin || m_teacher)
        return;
    hostCall(teacherCaller(), QStringLiteral("teacher"), QStringLiteral("start"), QString(),
             [this] { m_plugin->start(); });
}

QWidget *Classroom::studentWindow(int number) const
{
    if (number < 1 || number > m_seats.size())
        return nullptr;
    return m_seats.at(number - 1).window;
}

QVector<QWidget *> Classroom::studentWindows() const
{
    QVector<QWidget *> windows;
    for (const Seat &seat : m_seats) {
        if (seat.window)
            windows.append(seat.window);
    }
    return windows;
}

QString Classroom::windowName(const QWidget *window) const
{
    if (!window)
        return QString();
    const auto named = m_names.constFind(window);
    if (named != m_names.cend())
        return *named;
    if (window == m_teacher)
        return QStringLiteral("teacher");
    for (const Seat &seat : m_seats) {
        if (seat.window == window)
            return studentName(seat.number);
    }
    return QStringLiteral("window");
}

QWidget *Classroom::windowNamed(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacher;
    const QString prefix = QStringLiteral("student ");
    if (!name.startsWith(prefix))
        return nullptr;
    bool ok = false;
    const int number = name.mid(prefix.size()).toInt(&ok);
    return ok ? studentWindow(number) : nullptr;
}

QString Classroom::windowTitle(const QWidget *window) const
{
    const QString name = windowName(window);
    QJsonObject user;
    if (name == QLatin1String("teacher")) {
        user = m_settings.teacher;
    } else {
        for (const Seat &seat : m_seats) {
            if (seat.window == window)
                user = m_settings.studentUser(seat.number);
        }
    }
    const QString userName = user.value(QStringLiteral("name")).toString();
    return userName.isEmpty() ? name : QStringLiteral("%1: %2").arg(name, userName);
}

void Classroom::request(const QJsonObject &objRequest, QJsonObject &objResponse)
{
    const QString name = !m_caller.known ? QString()
                         : m_caller.teacher ? QStringLiteral("teacher")
                                            : studentName(m_caller.seat);
    m_traffic->record(Crossing::PluginToHost, name, QStringLiteral("request"), text(objRequest));

    if (objRequest.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::GetToken)
        || !m_caller.known) {
        objResponse = QJsonObject();
        m_traffic->record(Crossing::HostToPlugin, name, QStringLiteral("reply"),
                          QStringLiteral("{} (not a token request made for a window being handled)"));
        return;
    }
    objResponse = m_caller.teacher ? m_settings.teacherReply() : m_settings.studentReply(m_caller.seat);
    m_traffic->record(Crossing::HostToPlugin, name, QStringLiteral("reply"),
                      text(withoutSecrets(objResponse)));
}

void Classroom::adoptShownWindow(QWidget *window)
{
    // The plugin shows the teacher's window from inside start.
    if (window && !m_teacher && !seatOf(window) && m_caller.known && m_caller.teacher)
        m_teacher = window;
}

void Classroom::onWidgetShowed(QWidget *window)
{
    if (!window || seatOf(window) || m_shown.contains(window))
        return;
    m_shown.removeAll(nullptr);
    m_shown.append(window);
    watchWindow(window);
    emit windowOpened(window, windowName(window));
}

void Classroom::onStarted(QWidget *window)
{
    if (!window || window != m_teacher)
        return;
    QJsonObject snapshot;
    hostCall(teacherCaller(), QStringLiteral("teacher"), QStringLiteral("data"), QString(),
             [&] { snapshot = m_plugin->data(window); });

    m_lessonCode = snapshot.value(QLatin1String(Protocol::DataKey)).toObject()
                       .value(QLatin1String(Protocol::LessonCodeKey)).toString();
    m_addMessage = QJsonObject{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::AddType)},
                               {QLatin1String(Protocol::DataKey), snapshot}};
    m_changes.clear();
    m_lessonOpen = true;
    for (Seat &seat : m_seats) {
        if (!seat.window)
            openStudentWindow(seat);
        deliver(seat, m_addMessage);
    }
    emit lessonOpened(m_lessonCode);
}

void Classroom::onDataSended(QWidget *window, const QJsonObject &snapshot)
{
    const QJsonObject message{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::ChangeType)},
                              {QLatin1String(Protocol::DataKey), snapshot}};
    if (window && window == m_teacher) {
        if (!m_lessonOpen)
            return;
        m_changes.append(message);
        for (const Seat &seat : qAsConst(m_seats))
            deliver(seat, message);
    } else if (seatOf(window) && m_teacher) {
        // A student's answer goes back to the teacher alone.
        const QPointer<QWidget> target = m_teacher.data();
        const QString detail = text(message);
        handOver(QStringLiteral("teacher"), false, QStringLiteral("recvData"), detail, [=] {
            if (target && m_plugin)
                hostCall(teacherCaller(), QStringLiteral("teacher"), QStringLiteral("recvData"), detail,
                         [&] { m_plugin->recvData(target, message); });
        });
    }
}

void Classroom::onDataRequested(QWidget *window, const QJsonObject &request)
{
    if (!window || request.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::RemovedEvent))
        return;
    if (window == m_teacher) {
        closeLesson();
        // The plugin deletes the teacher's window itself once this signal is delivered.
        m_teacher = nullptr;
        emit windowClosed(window);
    } else if (Seat *seat = seatOf(window)) {
        seat->window = nullptr;
        emit windowClosed(window);
    }
}

void Classroom::openStudentWindow(Seat &seat)
{
    QWidget *window = nullptr;
    hostCall(callerFor(seat), studentName(seat.number), QStringLiteral("createWidget"), QString(),
             [&] { window = m_plugin->createWidget(); });
    if (!window)
        return;
    seat.window = window;
    watchWindow(window);
    emit windowOpened(window, studentName(seat.number));
}

void Classroom::catchUp(const Seat &seat)
{
    deliver(seat, m_addMessage);
    for (const QJsonObject &change : qAsConst(m_changes))
        deliver(seat, change);
}

void Classroom::deliver(const Seat &seat, const QJsonObject &message)
{
    const QPointer<QWidget> window = seat.window;
    if (!window)
        return;
    const Caller caller = callerFor(seat);
    const QString name = studentName(seat.number);
    const QString detail = text(message);
    // An add starts the lesson over in the window: nothing may pass it on the way.
    const bool fence = message.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::ChangeType);
    handOver(name, fence, QStringLiteral("recvData"), detail, [=] {
        if (window && m_plugin)
            hostCall(caller, name, QStringLiteral("recvData"), detail, [&] { m_plugin->recvData(window, message); });
    });
}

void Classroom::handOver(const QString &window, bool fence, const QString &call, const QString &payload,
                         std::function<void()> go)
{
    if (!m_network) {
        go();
        return;
    }
    // The network may outlive the classroom: what it still holds then goes nowhere.
    const QPointer<Classroom> self = this;
    m_network->send(window, fence ? LinkSchedule::Kind::Fence : LinkSchedule::Kind::Change, call, payload,
                    [self, go = std::move(go)] {
                        if (self)
                            go();
                    });
    // A delivery held outside any call: no page report still to come caused it.
    if (m_depth == 0)
        m_traffic->mark();
}

void Classroom::closeLesson()
{
    for (Seat &seat : m_seats)
        closeSeat(seat);
    m_lessonOpen = false;
    emit lessonClosed();
}

void Classroom::closeSeat(Seat &seat)
{
    const QPointer<QWidget> window = seat.window;
    if (!window)
        return;
    // The seat is free at once; the window lives until its client hears of the close.
    seat.window = nullptr;
    const Caller caller = callerFor(seat);
    const QString name = studentName(seat.number);
    handOver(name, true, QStringLiteral("closeWidget"), QString(), [=] {
        if (!window)
            return;
        if (m_plugin)
            hostCall(caller, name, QStringLiteral("closeWidget"), QString(), [&] { m_plugin->closeWidget(window); });
        emit windowClosed(window);
        window->deleteLater();
    });
}

bool Classroom::deliverTo(int number, const QJsonObject &message)
{
    if (!m_plugin || number < 1 || number > MaxReplaySeats)
        return false;
    while (m_seats.size() < number) {
        Seat seat;
        seat.number = m_seats.size() + 1;
        m_seats.append(seat);
        emit seatsChanged();
    }
    Seat &seat = m_seats[number - 1];
    if (!seat.window)
        openStudentWindow(seat);
    if (!seat.window)
        return false;
    deliver(seat, message);
    return true;
}

void Classroom::closeStudent(int number)
{
    if (number >= 1 && number <= m_seats.size())
        closeSeat(m_seats[number - 1]);
}

Classroom::Seat *Classroom::seatOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (Seat &seat : m_seats) {
        if (seat.window == window)
            return &seat;
    }
    return nullptr;
}

Classroom::Caller Classroom::teacherCaller()
{
    Caller caller;
    caller.known = true;
    caller.teacher = true;
    return caller;
}

Classroom::Caller Classroom::callerFor(const Seat &seat)
{
    Caller caller;
    caller.known = true;
    caller.seat = seat.number;
    return caller;
}
