#ifndef HOSTOPTIONS_H
#define HOSTOPTIONS_H

#include "hostsettings.h"

#include <QString>
#include <QStringList>

// The dev host's command line: the classroom it plays and how a run is scripted.
struct HostOptions
{
    // Reads arguments (program name first); false with a message for the user when
    // they cannot be used.
    bool parse(const QStringList &arguments, QString *message);

    QString pluginPath;
    HostSettings settings;
    QStringList settingsProblems;
    int students = 2;
    bool startLesson = false;
    QString scriptPath;
    QString screenshotPath;
    bool quitAfter = false;
    bool printTraffic = false;
    bool helpShown = false;
};

#endif // HOSTOPTIONS_H
