#ifndef PORTALSETTINGS_H
#define PORTALSETTINGS_H

#include <QString>
#include <QStringList>

// The portal bases of the deployment, from the settings file beside the host executable.
struct PortalSettings
{
    QString teacherPreUrl;
    QString studentPreUrl;
    QString teacherProUrl;
    QString studentProUrl;
    // Origins besides the portal's own whose pages the bridge also serves.
    QStringList allowedOrigins;

    // The settings file the plugin reads.
    static QString path();
    // Reads the file; a missing or empty key gives that base's built-in default.
    static PortalSettings read(const QString &path);
};

#endif // PORTALSETTINGS_H
