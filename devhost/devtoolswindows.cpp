#include "devtoolswindows.h"

#include "enginepagedriver.h"

#include <QWebEngineView>

#include <memory>

DevToolsWindows::~DevToolsWindows()
{
    for (const QPointer<QWebEngineView> &tools : qAsConst(m_open))
        delete tools.data();
}

bool DevToolsWindows::open(QWidget *tool, const QString &title)
{
    if (QWebEngineView *open = m_open.value(tool)) {
        open->show();
        open->raise();
        open->activateWindow();
        return true;
    }
    QWebEnginePage *page = EnginePageDriver::pageOf(tool);
    if (!page)
        return false;
    auto *tools = new QWebEngineView;
    tools->setAttribute(Qt::WA_DeleteOnClose);
    tools->setWindowTitle(tr("DevTools: %1").arg(title));
    // The engine opens its inspector with a screencast of the page beside the panels;
    // the page is beside them already. The frontend's own setting turns it off.
    auto once = std::make_shared<bool>(false);
    connect(tools->page(), &QWebEnginePage::loadFinished, tools, [tools, once](bool ok) {
        if (!ok || *once)
            return;
        *once = true;
        tools->page()->runJavaScript(QStringLiteral(
            "try {"
            "  Common.Settings.instance().createSetting('screencastEnabled', true).set(false);"
            "  Screencast.ScreencastApp._appInstance()._onScreencastEnabledChanged();"
            "} catch (e) {}"));
    });
    // The close button of docked tools asks their page to close.
    connect(tools->page(), &QWebEnginePage::windowCloseRequested, tools, &QWidget::close);
    page->setDevToolsPage(tools->page());
    m_open.insert(tool, tools);
    connect(tool, &QObject::destroyed, tools, &QWidget::close);
    connect(tool, &QObject::destroyed, this, [this](QObject *gone) { m_open.remove(gone); });
    if (m_dock && m_dock(tool, tools)) {
        tools->show();
        return true;
    }
    tools->resize(900, 600);
    tools->show();
    return true;
}
