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
    // A null profile is the engine's default one.
    PortalPage(const ViewLog &log, QWebEngineProfile *profile, QObject *parent);

    // The address without what must not be written: user, query and fragment.
    static QString sourceName(const QString &sourceId);

    // What the engine said of the last certificate it refused, once; empty when none.
    QString takeCertificateError();

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceId) override;
    bool certificateError(const QWebEngineCertificateError &error) override;

private:
    const ViewLog &m_log;
    QString m_certificateError;
};

#endif // PORTALPAGE_H
