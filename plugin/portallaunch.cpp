// Opening the portal: the teacher's start, the host's token and the portal address.
#include "tamselplugin.h"

#include "itoolhost.h"
#include "pluginwebview.h"
#include "portaladdress.h"
#include "tamselprotocol.h"
#include "tokenreply.h"
#include "viewstate.h"

#include <QPointer>

void TamselPlugin::start()
{
    QPointer<QWidget> view = createWidget();
    ViewState::setHostSide(view, true);
    m_bStarted = true;
    emit widgetShowed(view);
    // The host owns the window from here on and may already have closed it.
    if (view)
        loadPortal(view);
}

void TamselPlugin::loadPortal(QWidget *pWidget)
{
    QPointer<PluginWebView> view = qobject_cast<PluginWebView *>(pWidget);
    if (!view || !m_pHost)
        return;

    const QJsonObject request{{QLatin1String(Protocol::TypeKey), QLatin1String(Protocol::GetToken)}};
    QJsonObject response;
    m_pHost->request(request, response);
    if (!view)
        return;

    const TokenReply reply = TokenReply::read(response);
    if (reply.hasHost)
        ViewState::setHostSide(view, reply.host);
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

    const bool teacher = ViewState::isHostSide(view);
    const QString address = PortalAddress::build(teacher ? m_strTeacherUrl : m_strStudentUrl, teacher,
                                                 view->property(ViewState::LessonCode).toString(), reply);

    // A new address replaces the page: what arrives until it reports ready must wait.
    ViewState::setPageReady(view, false);
    view->setProperty(ViewState::AllowedOrigins, m_allowedOrigins);
    view->setUrl(address);
}
