#ifndef PORTALSETTINGS_H
#define PORTALSETTINGS_H

#include "settingsfile.h"

#include <QString>
#include <QStringList>

// The portal bases of the deployment, from the settings file beside the host executable.
struct PortalSettings
{
    QString teacherPreUrl;
    QString studentPreUrl;
    QString teacherProUrl;
    QString studentProUrl;
    // Origins besides the portal's own whose pages the bridge also serves, each as
    // "scheme://host[:port]".
    QStringList allowedOrigins;

    // The settings file the plugin reads: TAMSEL_MEETCONFIG when it is set and not empty,
    // otherwise MeetConfig.ini in the host executable's folder.
    static QString path();
    // Whose the file path() names is: the environment's, or the host's installation.
    static SettingsFile::Owner owner();
    // Reads the file as UTF-8 when SettingsFile::Opened allows it. A missing or empty key, and a value that is not an accepted
    // portal base (see PortalBase), give that base's built-in default; a refused value is
    // logged by its key, never by its value.
    static PortalSettings read(const QString &path, SettingsFile::Owner owner);
};

#endif // PORTALSETTINGS_H
