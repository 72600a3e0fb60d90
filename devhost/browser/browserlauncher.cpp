/*
 * Runs one browser process per window name, each on its own profile folder and pointed at a local
 * opener file in place of the real address. open() first closes what the name had, then finds the
 * program, writes the opener and starts the process; close() removes the opener and ends the
 * process. m_browsers holds the process of each name.
 */
#include "browser/browserlauncher.h"

#include "browser/bridgeserver.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

BrowserLauncher::BrowserLauncher(Kind kind, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
{
    // QTemporaryDir makes its folder readable by its owner alone.
}

// Each browser gets up to three seconds to quit, one after another; deleting a QProcess kills one
// that is still running. This happens before the members are destroyed, so the processes have
// ended by the time m_folder removes their profiles.
BrowserLauncher::~BrowserLauncher()
{
    for (QProcess *browser : qAsConst(m_browsers)) {
        browser->terminate();
        browser->waitForFinished(3000);
    }
    qDeleteAll(m_browsers);
}

QString BrowserLauncher::program() const
{
    // The names are tried in order, so firefox-esr wins where both are installed.
    const QStringList names = m_kind == Kind::Chromium ? QStringList{QStringLiteral("chromium")}
                                                       : QStringList{QStringLiteral("firefox-esr"), QStringLiteral("firefox")};
    for (const QString &name : names) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QStringList BrowserLauncher::arguments(const QString &profile, const QString &opener) const
{
    // With neither an X nor a Wayland display named in the environment, there is no screen to open
    // a window on.
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    QStringList arguments;
    if (m_kind == Kind::Chromium) {
        arguments << QStringLiteral("--user-data-dir=") + profile << QStringLiteral("--no-first-run")
                  << QStringLiteral("--no-default-browser-check") << QStringLiteral("--new-window");
        if (headless)
            arguments << QStringLiteral("--headless=new");
        // Chromium will not start as root with its sandbox on.
        if (geteuid() == 0)
            arguments << QStringLiteral("--no-sandbox");
    } else {
        arguments << QStringLiteral("--new-instance") << QStringLiteral("--profile") << profile;
        if (headless)
            arguments << QStringLiteral("--headless");
    }
    return arguments << QUrl::fromLocalFile(opener).toString();
}

void BrowserLauncher::open(const QString &name, const QUrl &address)
{
    close(name);
    const QString browser = program();
    QString error = browser.isEmpty() ? QStringLiteral("the browser is not installed") : QString();
    // Each step runs only if those before it succeeded, so the first failure is the one logged and
    // no process starts.
    const QString opener = error.isEmpty() ? m_openers.write(name, address, &error) : QString();
    if (error.isEmpty() && !m_folder.isValid())
        error = QStringLiteral("no private folder for the browser's profile");
    if (!error.isEmpty()) {
        qCWarning(lcBrowser).noquote() << "BrowserLauncher: cannot open" << name << "in a browser:" << error;
        return;
    }
    // The counter only goes up, so a reopened name gets an unused folder: opening a, b and then a
    // again uses profile-1, profile-2 and profile-3.
    const QString profile = QDir(m_folder.path()).filePath(QStringLiteral("profile-%1").arg(++m_opened));
    QDir().mkpath(profile);
    auto *process = new QProcess(this);
    // A browser's own lines name page addresses, token and all: none reach our output.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(browser, arguments(profile, opener));
    m_browsers.insert(name, process);
}

void BrowserLauncher::close(const QString &name)
{
    m_openers.remove(name);
    // An unknown name gives a null pointer, which lets open() call this for a name it has not seen
    // before.
    QProcess *browser = m_browsers.take(name);
    if (!browser)
        return;
    browser->terminate();
    if (!browser->waitForFinished(3000))
        browser->kill();
    delete browser;
}
