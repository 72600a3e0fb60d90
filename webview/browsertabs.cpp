/*
 * Keeps the process-wide list of tabs, finds one by secret or view, and turns each listed tab's
 * opening and removal into signals for the host.
 */
#include "browsertabs.h"

#include "browsertab.h"
#include "pagescripts.h"

#include <QUrl>

BrowserTabs *BrowserTabs::instance()
{
    static BrowserTabs tabs;
    return &tabs;
}

QByteArray BrowserTabs::pageScript(const QUrl &socketAddress)
{
    return PageScripts::browserSource(socketAddress.toString(QUrl::FullyEncoded)).toUtf8();
}

BrowserTab *BrowserTabs::find(QStringView secret) const
{
    for (BrowserTab *tab : m_tabs) {
        if (tab->hasSecret(secret))
            return tab;
    }
    return nullptr;
}

BrowserTab *BrowserTabs::tabOf(const QWidget *view) const
{
    for (BrowserTab *tab : m_tabs) {
        if (tab->view() == view)
            return tab;
    }
    return nullptr;
}

void BrowserTabs::add(BrowserTab *tab)
{
    m_tabs.append(tab);
    connect(tab, &BrowserTab::opened, this, [this, tab] { emit tabOpened(tab); });
}

void BrowserTabs::remove(BrowserTab *tab)
{
    // A tab that isn't listed is ignored, so tabClosed answers an earlier add.
    if (!m_tabs.removeOne(tab))
        return;
    // The tab is already off the list here, so a receiver's lookup no longer finds it.
    emit tabClosed(tab);
}
