// Lifecycle, settings and window creation.
#include "tamselplugin.h"

#include "pluginwebview.h"
#include "viewstate.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace {

// Deployment defaults; MeetConfig.ini beside the host executable overrides each one.
constexpr char DefaultTeacherPreUrl[] = "https://teacher.pre.tamsel.example";
constexpr char DefaultStudentPreUrl[] = "https://student.pre.tamsel.example";
constexpr char DefaultTeacherProUrl[] = "https://teacher.tamsel.example";
constexpr char DefaultStudentProUrl[] = "https://student.tamsel.example";

void applyDefault(QString &value, const char *fallback)
{
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
}

} // namespace

TamselPlugin::TamselPlugin() = default;

TamselPlugin::~TamselPlugin() = default;

bool TamselPlugin::init()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_strTeacherPreUrl = settings->value(QStringLiteral("Tamsel/TeacherPreUrl"), QVariant()).toString();
    m_strStudentPreUrl = settings->value(QStringLiteral("Tamsel/StudentPreUrl"), QVariant()).toString();
    m_strTeacherProUrl = settings->value(QStringLiteral("Tamsel/TeacherProUrl"), QVariant()).toString();
    m_strStudentProUrl = settings->value(QStringLiteral("Tamsel/StudentProUrl"), QVariant()).toString();

    applyDefault(m_strTeacherPreUrl, DefaultTeacherPreUrl);
    applyDefault(m_strStudentPreUrl, DefaultStudentPreUrl);
    applyDefault(m_strTeacherProUrl, DefaultTeacherProUrl);
    applyDefault(m_strStudentProUrl, DefaultStudentProUrl);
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
