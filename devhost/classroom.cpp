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

// A recording names its seats; one that names a thousand is no lesson.
constexpr int MaxReplaySeats = 64;

QString studentName(int number)
{
    return QStringLiteral("student %1").arg(number);
}

} // namespace

Classroom::Classroom(const HostSettings &settings, TrafficLog *traffic, QObject *parent)
    : Classroom(settings, traffic, nullptr, parent)
{
}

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

template<typename Call>
void Classroom::hostCall(const Caller &caller, const QString &window, const QString &name,
                         const QString &detail, Call &&call)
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
    seat.number = m_firstSeat + m_seats.size();
    m_seats.append(seat);
    emit seatsChanged();
    m_relay->seatJoined(seat.number);
    return seat.number;
}

bool Classroom::rejoinStudent(int number)
{
    return seatNumbered(number) && m_relay->catchUp(number);
}

void Classroom::setRoom(int firstSeat, bool teacherHere)
{
    if (m_seats.isEmpty() && firstSeat >= 1)
        m_firstSeat = firstSeat;
    m_teacherHere = teacherHere;
}

void Classroom::start()
{
    if (!m_plugin || m_teacher || !m_teacherHere)
        return;
    hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("start"), QString(),
             [this] { m_plugin->start(); });
}

QWidget *Classroom::studentWindow(int number) const
{
    const int index = number - m_firstSeat;
    if (index < 0 || index >= m_seats.size())
        return nullptr;
    return m_seats.at(index).window;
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

bool Classroom::canOpenWindow(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacherHere;
    const QString prefix = QStringLiteral("student ");
    bool ok = false;
    const int number = name.startsWith(prefix) ? name.mid(prefix.size()).toInt(&ok) : 0;
    for (const Seat &seat : m_seats) {
        if (ok && seat.number == number)
            return true;
    }
    return false;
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

void Classroom::adoptShownWindow(QWidget *window)
{
    // The plugin shows the teacher's window from inside start.
    if (window && !m_teacher && !seatOf(window) && m_tokens.caller().known && m_tokens.caller().teacher)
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
    hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("data"), QString(),
             [&] { snapshot = m_plugin->data(window); });
    m_relay->teacherStarted(snapshot);
}

void Classroom::onDataSended(QWidget *window, const QJsonObject &snapshot)
{
    if (window && window == m_teacher)
        m_relay->teacherChanged(snapshot);
    else if (const Seat *seat = seatOf(window))
        m_relay->studentChanged(seat->number, snapshot);
}

void Classroom::onDataRequested(QWidget *window, const QJsonObject &request)
{
    if (!window || request.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::RemovedEvent))
        return;
    if (window == m_teacher) {
        m_relay->teacherEnded(request);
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
    hostCall(Caller::student(seat.number), studentName(seat.number), QStringLiteral("createWidget"), QString(),
             [&] { window = m_plugin->createWidget(); });
    if (!window)
        return;
    seat.window = window;
    watchWindow(window);
    emit windowOpened(window, studentName(seat.number));
}

void Classroom::closeSeat(Seat &seat)
{
    const QPointer<QWidget> window = seat.window;
    if (!window)
        return;
    // The seat is free at once; the window lives until its client hears of the close.
    seat.window = nullptr;
    const Caller caller = Caller::student(seat.number);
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

bool Classroom::deliverTo(int number, const QJsonObject &message)
{
    if (!m_plugin || number < m_firstSeat || number - m_firstSeat >= MaxReplaySeats)
        return false;
    while (!seatNumbered(number)) {
        Seat seat;
        seat.number = m_firstSeat + m_seats.size();
        m_seats.append(seat);
        emit seatsChanged();
    }
    Seat &seat = *seatNumbered(number);
    if (!seat.window)
        openStudentWindow(seat);
    if (!seat.window)
        return false;
    deliver(number, message, QString());
    return true;
}

void Classroom::closeStudent(int number)
{
    if (Seat *seat = seatNumbered(number))
        closeSeat(*seat);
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

Classroom::Seat *Classroom::seatNumbered(int number)
{
    const int index = number - m_firstSeat;
    return index >= 0 && index < m_seats.size() ? &m_seats[index] : nullptr;
}

QVector<int> Classroom::seatNumbers() const
{
    QVector<int> numbers;
    for (const Seat &seat : m_seats)
        numbers.append(seat.number);
    return numbers;
}

bool Classroom::hasWindow(int seat) const
{
    return studentWindow(seat) != nullptr;
}

bool Classroom::openWindow(int number)
{
    Seat *seat = seatNumbered(number);
    if (seat && !seat->window)
        openStudentWindow(*seat);
    return seat && seat->window;
}

void Classroom::deliver(int number, const QJsonObject &message, const QString &brokerId)
{
    const Seat *seat = seatNumbered(number);
    const QPointer<QWidget> window = seat ? seat->window : nullptr;
    if (!window)
        return;
    const QString name = studentName(number);
    // Marked in the traffic, so that what came from another machine stands out.
    if (!brokerId.isEmpty())
        m_traffic->record(Crossing::Client, name, QStringLiteral("from broker"), brokerId);
    // The relay hands the same message to every window: it is written out once.
    if (!(message == m_deliveredMessage) || m_deliveredText.isNull()) {
        m_deliveredMessage = message;
        m_deliveredText = text(message);
    }
    const QString detail = m_deliveredText;
    // An add starts the lesson over in the window: nothing may pass it on the way.
    const bool fence =
        message.value(QLatin1String(Protocol::TypeKey)).toString() != QLatin1String(Protocol::ChangeType);
    handOver(name, fence, QStringLiteral("recvData"), detail, [=] {
        if (window && m_plugin)
            hostCall(Caller::student(number), name, QStringLiteral("recvData"), detail,
                     [&] { m_plugin->recvData(window, message); });
    });
}

void Classroom::deliverToTeacher(const QJsonObject &message, const QString &brokerId)
{
    const QPointer<QWidget> target = m_teacher.data();
    if (!target)
        return;
    if (!brokerId.isEmpty())
        m_traffic->record(Crossing::Client, QStringLiteral("teacher"), QStringLiteral("from broker"), brokerId);
    const QString detail = text(message);
    handOver(QStringLiteral("teacher"), false, QStringLiteral("recvData"), detail, [=] {
        if (target && m_plugin)
            hostCall(Caller::teacherWindow(), QStringLiteral("teacher"), QStringLiteral("recvData"), detail,
                     [&] { m_plugin->recvData(target, message); });
    });
}

void Classroom::closeSeats()
{
    for (Seat &seat : m_seats)
        closeSeat(seat);
}
