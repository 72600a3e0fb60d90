#include "portalscheme.h"

#include "classroom/portalfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

void PortalSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(PortalFiles::Scheme);
    // Host syntax gives each portal its own origin, as separate servers would.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

PortalSchemeHandler::PortalSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

void PortalSchemeHandler::install(QWebEngineProfile *profile)
{
    profile->installUrlSchemeHandler(PortalFiles::Scheme, this);
}

bool PortalSchemeHandler::serveFolder(const QString &folder)
{
    m_root = QDir(folder).canonicalPath();
    return !m_root.isEmpty();
}

QString PortalSchemeHandler::fileFor(const QUrl &url) const
{
    return m_root.isEmpty() ? PortalFiles::resourceFor(url) : PortalFiles::servedFileFor(url, m_root);
}

void PortalSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString resource = fileFor(job->requestUrl());
    if (resource.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (m_hold && PortalFiles::isStudentPage(resource)) {
        m_held.append(job);
        return;
    }
    serve(job, resource);
}

void PortalSchemeHandler::setHoldStudentPages(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    const QVector<QPointer<QWebEngineUrlRequestJob>> held = m_held;
    m_held.clear();
    // A page that was replaced while it waited has taken its request with it.
    for (QWebEngineUrlRequestJob *job : held) {
        if (job)
            serve(job, fileFor(job->requestUrl()));
    }
}

int PortalSchemeHandler::heldCount() const
{
    int count = 0;
    for (const QPointer<QWebEngineUrlRequestJob> &job : m_held)
        count += job ? 1 : 0;
    return count;
}

void PortalSchemeHandler::serve(QWebEngineUrlRequestJob *job, const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job);
    body->setData(file.readAll());
    body->open(QIODevice::ReadOnly);
    job->reply(PortalFiles::mimeType(resource), body);
    emit served(job->requestUrl().host(), resource);
}
