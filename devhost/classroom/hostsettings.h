#ifndef HOSTSETTINGS_H
#define HOSTSETTINGS_H

#include "classroom/portalconfig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Where the host puts each tool window, and the title it gives the tool.
struct WindowLayout
{
    float left = 0;
    float top = 0;
    float width = 420;
    float height = 560;
    float minWidth = 320;
    float minHeight = 400;
    float maxWidth = 1280;
    float maxHeight = 1024;
    int zOrder = 10;
    QString layer = QStringLiteral("tools");
    QString title = QStringLiteral("Quick question");
};

// The classroom the dev host plays: what it answers to "getToken" for each window.
class HostSettings
{
public:
    HostSettings();

    // Reads the keys it knows from a settings object; an unknown key, or one of the wrong
    // type, is listed in problems and the default is kept. A portal base the plugin would
    // refuse goes to errors (to problems without them): it is as fatal as on the command line.
    void apply(const QJsonObject &object, QStringList *problems, QStringList *errors = nullptr);
    // A file that holds the broker's password and is open to others than its owner is
    // refused, with the reason in problems.
    bool loadFile(const QString &path, QStringList *problems, QStringList *errors = nullptr);

    // The reply for the teacher's window, or for the student in seat number (from 1).
    QJsonObject teacherReply() const;
    QJsonObject studentReply(int number) const;
    QJsonObject studentUser(int number) const;

    QString appId = QStringLiteral("tamsel-devhost");
    QString conferenceId = QStringLiteral("devhost-room");
    QString token = QStringLiteral("devhost-token");
    QString expire;
    QString lang = QStringLiteral("en");
    QString env = QStringLiteral("product");
    QJsonObject teacher;
    QJsonArray students;
    WindowLayout layout;
    PortalBases portals;
    // How many of the newest crossings the traffic log keeps in memory ("trafficLogLimit").
    int trafficLogLimit = 10000;
    // How many characters of text those may hold together ("trafficLogChars").
    int trafficLogChars = 64 * 1024 * 1024;
    // The file's whole object, for the keys read elsewhere.
    QJsonObject loaded;

private:
    QJsonObject reply(bool host, const QJsonObject &user) const;
};

#endif // HOSTSETTINGS_H
