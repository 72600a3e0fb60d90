// Opening the portal: the teacher's start, the host's token and the portal address.
#include "tamselplugin.h"

#include "emitguard.h"
#include "itoolhost.h"
#include "logline.h"
#include "pluginwebview.h"
#include "portaladdress.h"
#include "tamselprotocol.h"
#include "tokenreply.h"
#include "viewstate.h"
#include "windowstate.h"

void TamselPlugin::start()
{
    if (refuseOtherThread("start"))
        return;
    auto *view = qobject_cast<PluginWebView *>(createWidget());
    WindowState *state = WindowState::of(view);
    state->side = WindowState::Side::Teacher;
    state->startLesson();
    m_bStarted = true;
    // The host owns the window from here on and may already have closed it, or
    // deleted the plugin.
    const EmitGuard guard(this, view);
    emit widgetShowed(view);
    if (guard.survived())
        loadPortal(view);
}

void TamselPlugin::loadPortal(QWidget *pWidget)
{
    auto *view = qobject_cast<PluginWebView *>(pWidget);
    if (!view || !m_pHost)
        return;
    WindowState *state = m_windows.of(view);
    if (!state) {
        qCInfo(lcTamselPlugin) << "no portal for a window the plugin did not create";
        return;
    }
    if (state->closed) {
        qCInfo(lcTamselPlugin) << "no portal for a closed window";
        return;
    }

    const QJsonObject request{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::GetToken)}};
    QJsonObject response;
    const quint64 before = state->addresses;
    const EmitGuard guard(this, view);
    m_pHost->request(request, response);
    if (!guard.survived() || state->closed)
        return;
    // A host that answers from a nested event loop may have opened the portal for a newer
    // add meanwhile: that one's reply is the window's, and this older one changes nothing.
    if (state->addresses != before) {
        qCInfo(lcTamselPlugin) << "dropped a token reply: the window was given a newer address meanwhile";
        return;
    }

    const TokenReply reply = TokenReply::read(response);
    if (reply.hasHost)
        state->side = reply.host ? WindowState::Side::Teacher : WindowState::Side::Student;
    if (reply.env == QLatin1String(Protocol::ProductEnv)) {
        m_strTeacherUrl = m_strTeacherProUrl;
        m_strStudentUrl = m_strStudentProUrl;
    } else {
        m_strTeacherUrl = m_strTeacherPreUrl;
        m_strStudentUrl = m_strStudentPreUrl;
    }

    view->setProperty(ViewState::Participant, reply.user);
    view->setProperty(ViewState::WexaAppId, reply.appId);
    view->setProperty(ViewState::MeetingId, reply.conferenceId);

    const bool teacher = state->isTeacher();
    const QString address = PortalAddress::build(teacher ? m_strTeacherUrl : m_strStudentUrl, teacher,
                                                 view->property(ViewState::LessonCode).toString(), reply);

    // A new address replaces the document: it is given nothing until it reports ready.
    state->addToken(reply.token);
    state->page = WindowState::Page::Loading;
    ++state->addresses;
    if (address.isEmpty())
        return;
    view->setProperty(ViewState::AllowedOrigins, m_allowedOrigins);
    view->setUrl(address);
}
