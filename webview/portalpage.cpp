#include "portalpage.h"

#include "viewlog.h"

#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>

PortalPage::PortalPage(const ViewLog &log, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent)
    , m_log(log)
{
}

QString PortalPage::takeCertificateError()
{
    QString error;
    error.swap(m_certificateError);
    return error;
}

bool PortalPage::certificateError(const QWebEngineCertificateError &error)
{
    // Refused, as the engine would: the view's own error page says why.
    m_certificateError = error.errorDescription();
    qCWarning(lcWebView).noquote()
        << m_log.line(QStringLiteral("PluginWebView: refused the certificate of %1: %2")
                          .arg(sourceName(error.url().toString()), m_certificateError));
    return false;
}

QString PortalPage::sourceName(const QString &sourceId)
{
    return QUrl(sourceId)
        .adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

void PortalPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceId)
{
    // The source is the one of this message: Qt's own handler keeps the first it saw.
    // One pass of arg(): an address or a message may hold "%1" of its own.
    const QString line = m_log.line(QStringLiteral("PluginWebView: page console (%1:%2): %3")
                                        .arg(sourceName(sourceId), QString::number(lineNumber), message));
    switch (level) {
    case InfoMessageLevel:
        qCInfo(lcWebView).noquote() << line;
        break;
    case WarningMessageLevel:
    case ErrorMessageLevel:
        qCWarning(lcWebView).noquote() << line;
        break;
    }
}
