#ifndef PORTALCONFIG_H
#define PORTALCONFIG_H

#include <QString>
#include <QTemporaryDir>

// The addresses the plugin opens its portals at: by default the demo portal the dev
// host serves itself, or a portal being written, e.g. http://localhost:8080/.
struct PortalBases
{
    QString teacher = QStringLiteral("tamsel://teacher");
    QString student = QStringLiteral("tamsel://student");

    // A base the plugin accepts: https, http to a loopback host, or the dev host's own
    // scheme; with a host, and neither user info, query nor fragment. False with the reason.
    static bool check(const QString &base, QString *problem);
};

// A settings file of this process's own for the plugin's init, in a private folder and
// named by TAMSEL_MEETCONFIG: neither a rebuild nor a second dev host with other portals
// changes what this one opens.
class PortalConfig
{
public:
    static constexpr char Variable[] = "TAMSEL_MEETCONFIG";

    // Writes the four bases (pre-release and production alike) and points the variable
    // at the file. False with the reason when the file cannot be written.
    bool install(const PortalBases &bases, QString *problem);
    QString path() const;

private:
    QTemporaryDir m_dir;
};

#endif // PORTALCONFIG_H
