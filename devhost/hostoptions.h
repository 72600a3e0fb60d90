#ifndef HOSTOPTIONS_H
#define HOSTOPTIONS_H

#include "classroom/hostsettings.h"
#include "network/networksettings.h"
#include "relay/brokersettings.h"

#include <QString>
#include <QStringList>

// The dev host's command line: the classroom it plays, the portal it opens, the network
// between its windows, and how a run is scripted, recorded or replayed.
struct HostOptions
{
    // QApplication takes some options for itself before the program sees them, --plugin
    // among them. Reads the raw argv for such a spelling of one of ours; returns the
    // message for the user, or an empty string.
    static QString refusedArgument(int argc, char **argv);

    // Reads arguments (program name first), as QApplication left them; false with a
    // message for the user when they cannot be used.
    bool parse(const QStringList &arguments, QString *message);

    QString modulePath;
    HostSettings settings;
    QStringList settingsProblems;
    int students = 2;
    bool startLesson = false;
    QString scriptPath;
    QString screenshotPath;
    bool quitAfter = false;
    // Any problem row fails the script, as "strict": true in it does.
    bool strict = false;
    bool printTraffic = false;
    bool verbose = false;
    bool devTools = false;
    int remoteDebuggingPort = 0;
    QString recordPath;
    QString replayPath;
    QString reportPath;
    // A portal folder served under the dev host's own scheme, in place of the demo portal.
    QString serveFolder;
    double replaySpeed = 1.0;
    NetworkSettings network;
    bool chaos = false;
    quint32 chaosSeed = 0;
    // Empty: every window's profile is off the record.
    QString profileFolder;
    bool allowInsecureLocalhost = false;
    // Empty: the pages live in the engine; else chromium, firefox or none (addresses printed).
    QString browser;
    // A socket the program that started the dev host handed it, for the control channel.
    int controlFd = -1;
    // Where the bridge's script is served for a portal on the author's own server; 0: any port.
    int bridgePort = 0;
    bool helpShown = false;
    BrokerSettings broker;

    // The bundled demo portal, whose pages the demo's own steps know how to work.
    bool playsDemoPortal() const;
};

#endif // HOSTOPTIONS_H
