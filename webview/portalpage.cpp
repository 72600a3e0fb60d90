#include "portalpage.h"

#include "loopbackhost.h"
#include "viewlog.h"

#include <QCoreApplication>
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

namespace {

constexpr char InsecureLocalhost[] = "--allow-insecure-localhost";

// The engine's switch, as the process's arguments or the engine's flags give it: the
// engine leaves its certificate errors to the page, which honours it here.
bool allowsInsecureLocalhost()
{
    return QCoreApplication::arguments().contains(QLatin1String(InsecureLocalhost))
           || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
                  .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                  .contains(QLatin1String(InsecureLocalhost));
}

} // namespace

bool PortalPage::certificateError(const QWebEngineCertificateError &error)
{
    if (error.isOverridable() && isLoopbackHost(error.url().host()) && allowsInsecureLocalhost()) {
        qCInfo(lcWebView).noquote()
            << m_log.line(QStringLiteral("PluginWebView: took the untrusted certificate of %1 (%2): %3")
                              .arg(sourceName(error.url().toString()), QLatin1String(InsecureLocalhost),
                                   error.errorDescription()));
        return true;
    }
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
    // Our own script's warnings to the author are the view's signals already: a host
    // hears of each once. What else our scripts say goes on as the page's would.
    if (sourceId.startsWith(QLatin1String("userscript:")) && message.startsWith(QLatin1String("tamsel: "))) {
        qCDebug(lcWebView).noquote() << m_log.line(QStringLiteral("PluginWebView: the view's script told the page's console: ")
                                                   + message);
        return;
    }
    const QString line = m_log.line(QStringLiteral("PluginWebView: page console (%1:%2): %3")
                                        .arg(sourceName(sourceId), QString::number(lineNumber), message));
    switch (level) {
    case InfoMessageLevel:
        qCInfo(lcWebView).noquote() << line;
        break;
    case WarningMessageLevel:
        qCWarning(lcWebView).noquote() << line;
        break;
    // A host tells the page's errors from its warnings by the line's type.
    case ErrorMessageLevel:
        qCCritical(lcWebView).noquote() << line;
        break;
    }
}
