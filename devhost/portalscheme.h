#ifndef PORTALSCHEME_H
#define PORTALSCHEME_H

#include <QPointer>
#include <QVector>
#include <QWebEngineUrlSchemeHandler>

class QUrl;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

// Serves the bundled demo portal to the engine under its own scheme, so that a lesson
// never needs the network.
class PortalSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT

public:
    // Must run before the QApplication is created.
    static void registerScheme();

    explicit PortalSchemeHandler(QObject *parent = nullptr);

    // A profile of a named window answers its requests through a door of that window's,
    // so that a file not found is named under it.
    void install(QWebEngineProfile *profile, const QString &window = QString());
    // Serves this folder in place of the demo portal; false when it is no folder.
    bool serveFolder(const QString &folder);
    void requestStarted(QWebEngineUrlRequestJob *job) override;
    void answer(QWebEngineUrlRequestJob *job, const QString &window);

    // While held, student pages wait unanswered, as over a slow network; letting go answers them.
    void setHoldStudentPages(bool hold);
    int heldCount() const;

signals:
    // A request for a file that is not there, or cannot be read; the address without its
    // query, which carries the token.
    void fileNotFound(const QString &window, const QString &address);
    // A file was served to a page of this portal host ("teacher" or "student").
    void served(const QString &host, const QString &file);

private:
    QString fileFor(const QUrl &url) const;
    void serve(QWebEngineUrlRequestJob *job, const QString &resource, const QString &window);
    void notFound(QWebEngineUrlRequestJob *job, const QString &window);

    QString m_root;
    bool m_hold = false;
    struct Held
    {
        QPointer<QWebEngineUrlRequestJob> job;
        QString window;
    };
    QVector<Held> m_held;
};

#endif // PORTALSCHEME_H
