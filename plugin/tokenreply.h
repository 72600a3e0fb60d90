#ifndef TOKENREPLY_H
#define TOKENREPLY_H

#include <QJsonObject>
#include <QString>

// What the host's answer to a window's "getToken" request says.
struct TokenReply
{
    QString appId;
    QString conferenceId;
    QString token;
    QString expire;
    QString lang;
    bool hasHost = false; // the reply decides the side
    bool host = false;
    QString env;
    QJsonObject user;

    static TokenReply read(const QJsonObject &reply);
};

#endif // TOKENREPLY_H
