#ifndef FLOORS_H
#define FLOORS_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class IToolPlugin;

// The least work each route has to do: the texts and objects it must produce,
// built directly from their inputs. A route is judged by its time over its floor's.
namespace Floor {

// The "json=" debug line, written through whatever message handler is installed.
void writeJsonLine(const QString &text);

// The page text of a change: {"items":[...]}.
QString itemsText(const QJsonArray &items);

// A window's snapshot, as the host receives it.
QJsonObject snapshot(const QString &lessonCode, const QString &title, const QJsonArray &items);

// The object a teacher page receives once it reports ready.
QJsonObject openingPayload(const IToolPlugin &plugin, const QString &lessonCode);

// What the host's token reply contributes to the portal address.
struct TokenReply
{
    QString appId;
    QString conferenceId;
    QString token;
    QString expire;
    QString lang;
    QString env;
    QJsonObject user;
};

QString portalAddress(const QString &base, const TokenReply &reply);

} // namespace Floor

#endif // FLOORS_H
