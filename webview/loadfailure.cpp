/*
 * Shows a plain page of the view's own when a load fails, and leaves the reason in a property of
 * the view. Loads are counted as they start; a failure is judged on a later turn of the event loop
 * and dropped if another load has started by then. The plain page is itself a load, so m_showing
 * marks its end, which would otherwise count as a success and clear the reason.
 */
#include "loadfailure.h"

#include "pageorigin.h"
#include "pluginwebview.h"
#include "portalpage.h"

#include <QTimer>
#include <QWebEngineSettings>

LoadFailure::LoadFailure(QObject *view, PortalPage *page)
    : QObject(page)
    , m_view(view)
    , m_page(page)
{
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page, &QWebEnginePage::loadStarted, this, [this] { ++m_started; });
    connect(page, &QWebEnginePage::loadFinished, this, &LoadFailure::onFinished);
}

void LoadFailure::clear()
{
    // An invalid QVariant removes a dynamic property altogether, so no empty text is left behind.
    if (m_view)
        m_view->setProperty(PluginWebView::PageErrorProperty, QVariant());
}

QString LoadFailure::html(const QString &origin, const QString &error)
{
    // Both texts are escaped to appear as text, not markup. The two-argument arg() fills both
    // places in one pass, so a %2 inside the origin stays as it is.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not opened</title></head>"
                          "<body style=\"font-family: sans-serif; margin: 2em\">"
                          "<h1 style=\"font-size: 1.2em\">The page did not open</h1>"
                          "<p id=\"origin\">%1</p><p id=\"error\">%2</p></body></html>")
        .arg(origin.toHtmlEscaped(), error.toHtmlEscaped());
}

void LoadFailure::onFinished(bool ok)
{
    if (m_showing) {
        // The view's own page has loaded; what follows is the next document's.
        m_showing = false;
        return;
    }
    if (ok) {
        clear();
        return;
    }
    // A load that another replaced also ends unfinished: only the last one counts, which
    // is known once the engine has started whatever came next.
    const int started = m_started;
    const QUrl address = m_page->requestedUrl().isEmpty() ? m_page->url() : m_page->requestedUrl();
    // With this object as context, the call is dropped if the page is deleted first. Example: load
    // 1 fails with started at 1; load 2 then raises m_started to 2, and the failure of load 1 is
    // ignored.
    QTimer::singleShot(0, this, [this, started, address] {
        if (started != m_started)
            return;
        const QString certificate = m_page->takeCertificateError();
        const QString error = certificate.isEmpty()
                                  ? QStringLiteral("The page did not load.")
                                  : QStringLiteral("The certificate was refused: %1").arg(certificate);
        QString origin = pageOrigin(address);
        if (origin.isEmpty())
            origin = QStringLiteral("(an address without an origin)");
        if (m_view)
            m_view->setProperty(PluginWebView::PageErrorProperty, QStringLiteral("%1: %2").arg(origin, error));
        // Set before setHtml(), so that the flag is up whenever that load finishes.
        m_showing = true;
        m_page->setHtml(html(origin, error));
    });
}
