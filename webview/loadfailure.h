#ifndef LOADFAILURE_H
#define LOADFAILURE_H

#include <QObject>
#include <QPointer>

class PortalPage;

// A page load that fails shows the view's own page, naming only the origin and the
// error: the engine's would show the whole address, and the address carries the token.
// The view's PageErrorProperty holds the same text until a page loads, for a host that
// wants to tell the user why the window is empty.
class LoadFailure : public QObject
{
public:
    LoadFailure(QObject *view, PortalPage *page);

    // A new address from the host: the last error no longer holds.
    void clear();

    static QString html(const QString &origin, const QString &error);

private:
    void onFinished(bool ok);

    QPointer<QObject> m_view;
    PortalPage *m_page;
    int m_started = 0;
    bool m_showing = false;
};

#endif // LOADFAILURE_H
