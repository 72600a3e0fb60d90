#ifndef BROWSERTABS_H
#define BROWSERTABS_H

#include "pluginbase_global.h"

#include <QByteArray>
#include <QObject>
#include <QStringView>
#include <QVector>

class BrowserTab;
class QUrl;
class QWidget;

// The process's browser tabs: once a host has enabled them, every view made afterwards
// shows its page in an outside browser tab instead of the engine. The host serves the
// pages with pageScript first, and their sockets.
class PLUGINBASE_EXPORT BrowserTabs : public QObject
{
    Q_OBJECT

public:
    static BrowserTabs *instance();

    void enable() { m_enabled = true; }
    bool isEnabled() const { return m_enabled; }

    // The script a served page loads before any of its own: window.tamsel, talking to
    // the window over a WebSocket at socketAddress followed by the tab's secret.
    static QByteArray pageScript(const QUrl &socketAddress);

    // The open tab with this secret, or null.
    BrowserTab *find(QStringView secret) const;
    BrowserTab *tabOf(const QWidget *view) const;
    const QVector<BrowserTab *> &tabs() const { return m_tabs; }

    // Called by the views' backends.
    void add(BrowserTab *tab);
    void remove(BrowserTab *tab);

signals:
    // The tab has an address to open, the first or a new one.
    void tabOpened(BrowserTab *tab);
    // The tab's window is going: its sockets are to be closed.
    void tabClosed(BrowserTab *tab);

private:
    bool m_enabled = false;
    QVector<BrowserTab *> m_tabs;
};

#endif // BROWSERTABS_H
