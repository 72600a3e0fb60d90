/*
 * Answers the engine's requests for the portal's scheme from bundled resources or, after
 * serveFolder(), from a folder. A request comes in through requestStarted(), directly or by a
 * window's door, and answer() refuses it, holds it or passes it to serve(), which replies and
 * emits served(). The scheme has to be registered first, and the handler installed on each profile
 * that is to load the portal.
 */
#include "portalscheme.h"

#include "classroom/portalfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// One window's way in: the portal learns whose request it answers.
class WindowDoor : public QWebEngineUrlSchemeHandler
{
public:
    WindowDoor(PortalSchemeHandler *portal, const QString &window, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent)
        , m_portal(portal)
        , m_window(window)
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        if (m_portal)
            m_portal->answer(job, m_window);
        else
            job->fail(QWebEngineUrlRequestJob::RequestAborted);
    }

private:
    // The door belongs to the profile, which may outlive the portal; the guarded pointer turns to
    // null then, and requests are aborted.
    QPointer<PortalSchemeHandler> m_portal;
    QString m_window;
};

} // namespace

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

void PortalSchemeHandler::install(QWebEngineProfile *profile, const QString &window)
{
    if (window.isEmpty())
        profile->installUrlSchemeHandler(PortalFiles::Scheme, this);
    else
        profile->installUrlSchemeHandler(PortalFiles::Scheme, new WindowDoor(this, window, profile));
}

bool PortalSchemeHandler::serveFolder(const QString &folder)
{
    // canonicalPath() is empty for a path that does not exist, and an empty m_root makes fileFor()
    // use the bundled portal.
    m_root = QDir(folder).canonicalPath();
    return !m_root.isEmpty();
}

QString PortalSchemeHandler::fileFor(const QUrl &url) const
{
    return m_root.isEmpty() ? PortalFiles::resourceFor(url) : PortalFiles::servedFileFor(url, m_root);
}

void PortalSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    answer(job, QString());
}

void PortalSchemeHandler::answer(QWebEngineUrlRequestJob *job, const QString &window)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString resource = fileFor(job->requestUrl());
    if (resource.isEmpty())
        return notFound(job, window);
    // Only the student's entry page waits; scripts, styles and the teacher's page are answered
    // even during a hold.
    if (m_hold && PortalFiles::isStudentPage(resource)) {
        m_held.append({job, window});
        return;
    }
    serve(job, resource, window);
}

void PortalSchemeHandler::notFound(QWebEngineUrlRequestJob *job, const QString &window)
{
    // The engine's scheme handlers carry no HTTP status: a file not found fails as one.
    const QUrl address = job->requestUrl();
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    emit fileNotFound(window, address.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                  .toString());
}

void PortalSchemeHandler::setHoldStudentPages(bool hold)
{
    m_hold = hold;
    if (hold)
        return;
    // The list is emptied before anything is served, because serve() emits signals: a slot that
    // starts a new hold can then add requests without disturbing this loop.
    const QVector<Held> held = m_held;
    m_held.clear();
    // A page that was replaced while it waited has taken its request with it.
    for (const Held &request : held) {
        if (request.job)
            serve(request.job, fileFor(request.job->requestUrl()), request.window);
    }
}

int PortalSchemeHandler::heldCount() const
{
    int count = 0;
    // Entries whose job has gone stay in the list until the hold ends, so its size would count too
    // many.
    for (const Held &request : m_held)
        count += request.job ? 1 : 0;
    return count;
}

void PortalSchemeHandler::serve(QWebEngineUrlRequestJob *job, const QString &resource, const QString &window)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return notFound(job, window);
    // The engine reads the body after this method has returned, so it cannot live on the stack; as
    // a child of the job it is deleted with it.
    auto *body = new QBuffer(job);
    body->setData(file.readAll());
    body->open(QIODevice::ReadOnly);
    job->reply(PortalFiles::mimeType(resource), body);
    emit served(job->requestUrl().host(), resource);
}
