// Lifecycle, settings, windows, and the thread the operations belong to.
#include "tamselplugin.h"

#include "logline.h"
#include "pluginwebview.h"
#include "portalsettings.h"
#include "viewstate.h"
#include "windowstate.h"

#include <QPointer>
#include <QThread>

TamselPlugin::TamselPlugin()
    : m_delivery(this)
{
}

TamselPlugin::~TamselPlugin() = default;

bool TamselPlugin::isOwnThread() const
{
    // thread() is the thread this QObject currently lives in, so the answer follows the plugin if
    // it is moved to another thread.
    return QThread::currentThread() == thread();
}

// True tells the caller to return at once with its own empty value (false, nullptr or an empty
// object), before it touches any member.
bool TamselPlugin::refuseOtherThread(const char *operation) const
{
    if (isOwnThread())
        return false;
    qCWarning(lcTamselPlugin).noquote() << operation
                                        << "was called from another thread: the plugin's operations belong to its own thread";
    return true;
}

bool TamselPlugin::init()
{
    if (refuseOtherThread("init"))
        return false;
    const PortalSettings settings = PortalSettings::read(PortalSettings::path(), PortalSettings::owner());
    m_strTeacherPreUrl = settings.teacherPreUrl;
    m_strStudentPreUrl = settings.studentPreUrl;
    m_strTeacherProUrl = settings.teacherProUrl;
    m_strStudentProUrl = settings.studentProUrl;
    m_allowedOrigins = settings.allowedOrigins;
    return true;
}

void TamselPlugin::unInit() {}

void TamselPlugin::stop() {}

void TamselPlugin::setLocale(const QLocale &) {}

QWidget *TamselPlugin::createWidget()
{
    if (refuseOtherThread("createWidget"))
        return nullptr;
    auto *view = new PluginWebView(nullptr);
    view->m_pHost = m_pHost;
    // The state is made as the window's child and registered before any signal is connected, so a
    // handler can look it up from the first report on.
    m_windows.add(view, WindowState::of(view), this);

    // With this as context, the connections end with the plugin; the captured view is the sender
    // itself, so it exists whenever a handler runs.
    connect(view, &PluginWebView::sig_ready, this,
            [this, view](const QJsonObject &report) { onPageReady(view, report); });
    connect(view, &PluginWebView::sig_business, this,
            [view, this](const QString &name, const QJsonObject &eventObject, const QString &) {
                onPageBusiness(view, name, eventObject);
            });
    return view;
}

QJsonObject TamselPlugin::data(QWidget *pWidget)
{
    if (refuseOtherThread("data"))
        return QJsonObject();
    return ViewState::snapshot(pWidget, m_strTitle);
}

void TamselPlugin::closeWidget(QWidget *pWidget)
{
    // A call from another thread is queued and returns before the window is closed. The QPointer
    // turns null if the window is destroyed meanwhile, and the repeated call then ends at the cast
    // below.
    if (!isOwnThread()) {
        const QPointer<QWidget> window(pWidget);
        QMetaObject::invokeMethod(
            this, [this, window] { closeWidget(window.data()); }, Qt::QueuedConnection);
        return;
    }
    auto *view = qobject_cast<PluginWebView *>(pWidget);
    if (!view)
        return;
    WindowState *state = m_windows.of(view);
    if (!state) {
        qCInfo(lcTamselPlugin) << "closeWidget ignored for a window the plugin did not create";
        return;
    }
    if (state->closed) {
        qCInfo(lcTamselPlugin) << "closeWidget for a window that is closed already";
        return;
    }
    // Set before the page is told, so that a closeWidget arriving during that call stops at the
    // check above and the page is not told twice. The window itself is not deleted here.
    state->closed = true;
    view->invokeRemovedJS();
}
