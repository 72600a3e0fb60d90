// Lifecycle, settings and window creation.
#include "tamselplugin.h"

#include "pluginwebview.h"
#include "portalsettings.h"
#include "viewstate.h"

TamselPlugin::TamselPlugin() = default;

TamselPlugin::~TamselPlugin() = default;

bool TamselPlugin::init()
{
    const PortalSettings settings = PortalSettings::read(PortalSettings::path());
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
    auto *view = new PluginWebView(nullptr);
    view->m_pHost = m_pHost;
    ViewState::setHostSide(view, false);
    ViewState::setPageReady(view, false);

    connect(view, &PluginWebView::sig_ready, this,
            [this, view](const QJsonObject &objReport) { onPageReady(view, objReport); });
    connect(view, &PluginWebView::sig_business, this,
            [view, this](const QString &strName, const QJsonObject &objEvent, const QString &) {
                onPageBusiness(view, strName, objEvent);
            });
    return view;
}

QJsonObject TamselPlugin::data(QWidget *pWidget)
{
    return ViewState::snapshot(pWidget, m_strTitle);
}

void TamselPlugin::closeWidget(QWidget *pWidget)
{
    if (auto *view = qobject_cast<PluginWebView *>(pWidget))
        view->invokeRemovedJS();
}
