// Opening the portal: the teacher's start, the host's token and the portal address.
#include "tamselplugin.h"

#include "compactjson.h"
#include "itoolhost.h"
#include "pluginwebview.h"
#include "viewstate.h"

#include <QPointer>
#include <QTextStream>

namespace {

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

} // namespace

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

    const QJsonObject request{{QStringLiteral("type"), QStringLiteral("getToken")}};
    QJsonObject response;
    m_pHost->request(request, response);
    if (!view)
        return;

    const QString appId = response.value(QStringLiteral("appid")).toString();
    const QString conferenceId = response.value(QStringLiteral("conferenceId")).toString();
    const QString token = response.value(QStringLiteral("token")).toString();
    const QString expire = response.value(QStringLiteral("expire")).toString();
    const QString lang = response.value(QStringLiteral("lang")).toString();
    if (response.contains(QStringLiteral("host")))
        ViewState::setHostSide(view, response.value(QStringLiteral("host")).toBool());
    QString env = QStringLiteral("product");
    if (response.contains(QStringLiteral("env")))
        env = response.value(QStringLiteral("env")).toString();
    const QJsonObject user = response.value(QStringLiteral("user")).toObject();

    if (env == QLatin1String("product")) {
        m_strTeacherUrl = m_strTeacherProUrl;
        m_strStudentUrl = m_strStudentProUrl;
    } else {
        m_strTeacherUrl = m_strTeacherPreUrl;
        m_strStudentUrl = m_strStudentPreUrl;
    }

    view->setProperty(ViewState::Participant, user);
    view->setProperty(ViewState::WexaAppId, appId);
    view->setProperty(ViewState::MeetingId, conferenceId);

    QString address;
    QTextStream stream(&address, QIODevice::ReadWrite);
    if (ViewState::isHostSide(view)) {
        stream << m_strTeacherUrl;
    } else {
        // The lesson code comes from other participants: it must stay one path segment.
        stream << m_strStudentUrl << "/quick-join/"
               << percentEncoded(view->property(ViewState::LessonCode).toString());
    }
    stream << "?channel=quorvia"
           << "&wexaAppId=" << appId
           << "&conferenceId=" << conferenceId
           << "&token=" << percentEncoded(token)
           << "&expireTime=" << expire
           << "&user=" << percentEncoded(compactJson(user))
           << "&lang=" << lang
           << "&env=" << env;
    stream.flush();

    // A new address replaces the page: what arrives until it reports ready must wait.
    ViewState::setPageReady(view, false);
    view->setUrl(address);
}
