/*
 * Connects a view to a page that runs in an outside browser tab, with a label left in the view
 * itself. Attachments and reports go from the tab to the bridge, and the bridge's call frames go
 * back through the tab. The tab is listed in the process-wide registry from construction to
 * destruction, but has an address and a secret only after the first load.
 */
#include "browserpage.h"

#include "browsertabs.h"
#include "pageorigin.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"

#include <QLabel>
#include <QUrlQuery>
#include <QVBoxLayout>

BrowserPage::BrowserPage(PluginWebView *view)
    : m_view(view)
    , m_tab(view)
    , m_bridge(std::make_unique<ChannelBridge>(view, &m_tab, m_log))
    , m_note(new QLabel(view))
{
    m_log.setOwner(view);
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(m_note);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setText(QStringLiteral("No page yet"));

    QObject::connect(&m_tab, &BrowserTab::attached, m_bridge.get(), &ChannelBridge::attach);
    QObject::connect(&m_tab, &BrowserTab::reported, m_bridge.get(), &ChannelBridge::report);
    QObject::connect(m_bridge.get(), &ChannelBridge::called, &m_tab, &BrowserTab::send);
    QObject::connect(m_bridge.get(), &ChannelBridge::callFailed, view, &PluginWebView::sig_callFailed);
    QObject::connect(m_bridge.get(), &ChannelBridge::reportRefused, view, &PluginWebView::sig_reportRefused);
    // Added once the wiring stands; until load opens the tab, its secret is empty and no lookup by
    // secret finds it.
    BrowserTabs::instance()->add(&m_tab);
}

BrowserPage::~BrowserPage()
{
    // Runs before the members are destroyed, so receivers of tabClosed still get a whole tab.
    BrowserTabs::instance()->remove(&m_tab);
}

void BrowserPage::load(const QString &url)
{
    const QUrl address(url);
    m_log.addSecret(QUrlQuery(address).queryItemValue(QLatin1String(Protocol::TokenKey), QUrl::FullyDecoded));
    const QStringList others = allowedOrigins(m_view);
    m_bridge->setPortal(address, others);
    // The tab shows what the view was given: documents of other origins never reach the
    // bridge, the host's socket refuses them.
    m_bridge->showUrl(address);
    // Comes after the bridge knows the portal, because open emits at once and its receivers may
    // act on the tab straight away.
    m_tab.open(address, others);
    m_note->setText(QStringLiteral("This window's page is open in a browser tab:\n%1").arg(m_tab.shownAddress()));
}

void BrowserPage::call(const QString &name, const QString &text)
{
    m_bridge->callPage(name, text);
}

void BrowserPage::callRemoved()
{
    m_bridge->callPageRemoved();
}
