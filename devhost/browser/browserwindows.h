#ifndef BROWSERWINDOWS_H
#define BROWSERWINDOWS_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

class BrowserTab;
class ClassroomSeats;
class QWidget;

// The classroom's windows as browser tabs to open: each with its seat's name and its
// tab's address, once both are known, again when the window is given another address,
// and its end when the window closes.
class BrowserWindows : public QObject
{
    Q_OBJECT

public:
    explicit BrowserWindows(ClassroomSeats *seats, QObject *parent = nullptr);

    // The window's name and the tab it shows, for each open window.
    QHash<QString, QPointer<BrowserTab>> tabs() const;

signals:
    // The address carries the window's token and its secret: for a browser to open,
    // never for a log line.
    void opened(const QString &name, const QUrl &address);
    void closed(const QString &name);

private:
    void announce(BrowserTab *tab);

    ClassroomSeats *m_seats;
    // What was last announced of each tab: a window given the same address twice is
    // not opened twice.
    QHash<BrowserTab *, QUrl> m_announced;
    QHash<BrowserTab *, QString> m_names;
};

#endif // BROWSERWINDOWS_H
