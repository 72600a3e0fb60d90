/*
 * Joins two facts that arrive separately, a tab's address and its seat's name, into one opened
 * signal. Both sources lead to announce(), which does nothing until both facts are there. m_names
 * then keeps the name, so that closed goes out only for windows that were announced.
 */
#include "browser/browserwindows.h"

#include "browsertab.h"
#include "browsertabs.h"
#include "classroom/classroomseats.h"

#include <QTimer>

BrowserWindows::BrowserWindows(ClassroomSeats *seats, QObject *parent)
    : QObject(parent)
    , m_seats(seats)
{
    BrowserTabs *tabs = BrowserTabs::instance();
    // The plugin gives a window its address before the seat has named it: both are
    // waited for.
    connect(tabs, &BrowserTabs::tabOpened, this, [this](BrowserTab *tab) {
        // The tab may be destroyed before the timer fires, hence the guarded pointer.
        const QPointer<BrowserTab> alive(tab);
        QTimer::singleShot(0, this, [this, alive] {
            if (alive)
                announce(alive);
        });
    });
    connect(seats, &ClassroomSeats::windowOpened, this, [this](QWidget *window) {
        if (BrowserTab *tab = BrowserTabs::instance()->tabOf(window))
            announce(tab);
    });
    connect(tabs, &BrowserTabs::tabClosed, this, [this](BrowserTab *tab) {
        m_announced.remove(tab);
        const QString name = m_names.take(tab);
        if (!name.isEmpty())
            emit closed(name);
    });
}

QHash<QString, QPointer<BrowserTab>> BrowserWindows::tabs() const
{
    QHash<QString, QPointer<BrowserTab>> named;
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it)
        named.insert(it.value(), it.key());
    return named;
}

void BrowserWindows::announce(BrowserTab *tab)
{
    const QString name = m_seats->windowName(tab->view());
    if (name.isEmpty() || !tab->isOpen() || m_announced.value(tab) == tab->tabAddress())
        return;
    // Recorded before the signal goes out, so a slot that leads back here finds the address
    // already announced.
    m_announced.insert(tab, tab->tabAddress());
    m_names.insert(tab, name);
    emit opened(name, tab->tabAddress());
}
