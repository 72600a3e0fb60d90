#include "devtoolswindows.h"

#include "lesson/enginepagedriver.h"

#include <QWebEngineView>

DevToolsWindows::~DevToolsWindows()
{
    for (const QPointer<QWebEngineView> &tools : qAsConst(m_open))
        delete tools.data();
}

bool DevToolsWindows::open(QWidget *tool, const QString &title)
{
    if (QWebEngineView *open = m_open.value(tool)) {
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
    page->setDevToolsPage(tools->page());
    m_open.insert(tool, tools);
    connect(tool, &QObject::destroyed, tools, &QWidget::close);
    connect(tool, &QObject::destroyed, this, [this](QObject *gone) { m_open.remove(gone); });
    tools->resize(900, 600);
    tools->show();
    return true;
}
