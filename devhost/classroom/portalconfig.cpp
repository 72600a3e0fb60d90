/*
 * Decides which portal addresses are acceptable and hands the chosen ones to the plugin through a
 * settings file. The file lies in a temporary folder owned by the PortalConfig, and an environment
 * variable tells the plugin where it is. install does not call check, so the bases have to be
 * checked beforehand, and install has to come before the plugin's init.
 */
#include "classroom/portalconfig.h"

#include "classroom/portalfiles.h"
#include "loopbackhost.h"

#include <QFile>
#include <QSettings>
#include <QUrl>

namespace {

// The plugin joins paths to a base; a trailing slash would double the first one.
QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

bool PortalBases::check(const QString &base, QString *problem)
{
    // Before anything that quotes the base: a password must not reach a terminal or a log.
    const QUrl tolerant(base);
    if (!tolerant.userInfo().isEmpty() || base.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@'))) {
        *problem = QStringLiteral("an address with a user or password (%1) is refused: the page and the "
                                  "traffic would show them")
                       .arg(tolerant.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                              | QUrl::RemoveFragment)
                                .toString());
        return false;
    }
    // Strict mode makes malformed input invalid, where the tolerant parse above would correct it.
    const QUrl url(base, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()) {
        *problem = QStringLiteral("\"%1\" is not an address with a host").arg(base);
        return false;
    }
    if (url.hasQuery() || url.hasFragment()) {
        *problem = QStringLiteral("\"%1\" has a query or a fragment; the plugin adds its own query").arg(base);
        return false;
    }
    if (scheme == QLatin1String("https") || scheme == QLatin1String(PortalFiles::Scheme))
        return true;
    if (scheme == QLatin1String("http") && isLoopbackHost(url.host()))
        return true;
    *problem = QStringLiteral("\"%1\" must be https, http to localhost, or %2:").arg(base, QLatin1String(PortalFiles::Scheme));
    return false;
}

bool PortalConfig::install(const PortalBases &bases, QString *problem)
{
    if (!m_dir.isValid()) {
        *problem = QStringLiteral("no private folder for the portal settings: %1").arg(m_dir.errorString());
        return false;
    }
    QSettings settings(path(), QSettings::IniFormat);
    const QString teacher = withoutTrailingSlash(bases.teacher);
    const QString student = withoutTrailingSlash(bases.student);
    settings.setValue(QStringLiteral("Tamsel/TeacherPreUrl"), teacher);
    settings.setValue(QStringLiteral("Tamsel/StudentPreUrl"), student);
    settings.setValue(QStringLiteral("Tamsel/TeacherProUrl"), teacher);
    settings.setValue(QStringLiteral("Tamsel/StudentProUrl"), student);
    // Writes the file now: the status checked below shows write errors only after this, and the
    // permissions need a file to apply to.
    settings.sync();
    // The plugin reads a file named by the variable only when no other user can change it,
    // whatever the umask let QSettings create.
    if (settings.status() != QSettings::NoError
        || !QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner)) {
        *problem = QStringLiteral("%1 could not be written").arg(path());
        return false;
    }
    // Set last, so the variable names only a file that was fully written. The folder is deleted
    // with this object, which must therefore live until the plugin has read the file.
    qputenv(Variable, path().toLocal8Bit());
    return true;
}

QString PortalConfig::path() const
{
    return m_dir.filePath(QStringLiteral("MeetConfig.ini"));
}
