#ifndef ROLEBROKER_H
#define ROLEBROKER_H

#include "brokerfiles.h"
#include "lessonfixture.h"
#include "redisserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// A redis-server of the test's own with the broker settings and users that
// scripts/run-broker.sh makes for the given seats ("1,2,3", "1-3,4").
class RoleBroker
{
public:
    explicit RoleBroker(const QString &seats)
        : m_seats(seats)
    {
    }

    // False with the script's or the server's words.
    bool start(QString *why)
    {
        if (!makeBrokerUsers(QStringLiteral(TAMSEL_RUN_BROKER), m_dir.path(), m_seats, why))
            return false;
        m_redis = std::make_unique<RedisServer>(QStringList{QStringLiteral("--include"), file(QStringLiteral("broker"), "conf")});
        if (!m_redis->start()) {
            *why = m_redis->output();
            return false;
        }
        return true;
    }

    RedisServer &redis() const { return *m_redis; }
    // The settings file with the credentials of a user: "teacher", "seat-3", "seats-1-3".
    QString settingsOf(const QString &name) const { return file(name, "json"); }
    QString user(const QString &name) const { return credential(name, "brokerUser"); }
    QString password(const QString &name) const { return credential(name, "brokerPassword"); }

private:
    QString file(const QString &name, const char *suffix) const
    {
        return m_dir.filePath(name + QLatin1Char('.') + QLatin1String(suffix));
    }
    QString credential(const QString &name, const char *key) const
    {
        QFile settings(settingsOf(name));
        if (!settings.open(QIODevice::ReadOnly))
            return QString();
        return QJsonDocument::fromJson(settings.readAll()).object().value(QLatin1String(key)).toString();
    }

    QString m_seats;
    QTemporaryDir m_dir;
    std::unique_ptr<RedisServer> m_redis;
};

// A process of the lesson with its role's own credentials: the teacher's, or its seat's.
inline QStringList withRole(const RoleBroker &broker, const QString &role, int seat = 1)
{
    const QString name = role == QLatin1String("teacher") ? role : QStringLiteral("seat-%1").arg(seat);
    return QStringList{QStringLiteral("--settings"), broker.settingsOf(name)} + networked(broker.redis(), role, seat);
}

#endif // ROLEBROKER_H
