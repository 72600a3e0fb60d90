#ifndef PORTALPAGE_H
#define PORTALPAGE_H

#include <QWebEnginePage>

class ViewLog;

// The engine's page in a view: its console reaches the view's log, each message
// named by the address it came from, without the query or fragment that may hold
// the token.
class PortalPage : public QWebEnginePage
{
public:
    PortalPage(const ViewLog &log, QObject *parent);

    // The address without what must not be written: user, query and fragment.
    static QString sourceName(const QString &sourceId);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;

private:
    const ViewLog &m_log;
};

#endif // PORTALPAGE_H
