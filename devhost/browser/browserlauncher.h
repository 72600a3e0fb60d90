#ifndef BROWSERLAUNCHER_H
#define BROWSERLAUNCHER_H

#include "browser/openerpages.h"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

class QProcess;

// Opens each window's page in a browser of its own: a browser process with a fresh
// profile for each window, as the engine gives each window a profile of its own, closed
// with the window.
class BrowserLauncher : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Chromium, Firefox };

    explicit BrowserLauncher(Kind kind, QObject *parent = nullptr);
    ~BrowserLauncher() override;

    // The program that is run, or an empty string when it is not installed.
    QString program() const;

    void open(const QString &name, const QUrl &address);
    void close(const QString &name);

private:
    QStringList arguments(const QString &profile, const QString &opener) const;

    Kind m_kind;
    // The browser is given a page that opens the address: the address, token and secret
    // included, stays out of the process's command line, which every user can read.
    OpenerPages m_openers;
    // The browsers' profiles.
    QTemporaryDir m_folder;
    QHash<QString, QProcess *> m_browsers;
    int m_opened = 0;
};

#endif // BROWSERLAUNCHER_H
