#ifndef BOUNDEDBROKER_H
#define BOUNDEDBROKER_H

#include "brokerfiles.h"
#include "lessonfixture.h"
#include "redisserver.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <hiredis/hiredis.h>

#include <memory>

// A command as it goes over the wire.
inline QByteArray respCommand(const QByteArrayList &arguments)
{
    QByteArray out = '*' + QByteArray::number(arguments.size()) + "\r\n";
    for (const QByteArray &argument : arguments)
        out += '$' + QByteArray::number(argument.size()) + "\r\n" + argument + "\r\n";
    return out;
}

// A connection of the test's own that may do anything, to look at the broker from outside:
// its memory, its connections, its settings, the streams' lengths.
class AdminClient
{
public:
    ~AdminClient()
    {
        if (m_context)
            redisFree(m_context);
    }

    bool open(int port, const QString &user, const QString &password)
    {
        m_context = redisConnect("127.0.0.1", port);
        return m_context && !m_context->err && run({"AUTH", user.toUtf8(), password.toUtf8()}) == "OK";
    }

    // The reply's text: a string, status or error as it is, a number in digits, an array's
    // strings a line each; empty when the connection failed.
    QByteArray run(const QByteArrayList &arguments)
    {
        const QByteArray command = respCommand(arguments);
        void *reply = nullptr;
        if (redisAppendFormattedCommand(m_context, command.constData(), size_t(command.size())) != REDIS_OK
            || redisGetReply(m_context, &reply) != REDIS_OK || !reply)
            return QByteArray();
        const QByteArray said = textOf(static_cast<redisReply *>(reply));
        freeReplyObject(reply);
        return said;
    }

    // A figure of INFO's, such as "used_memory"; -1 when it has none.
    qint64 info(const QByteArray &section, const QByteArray &name)
    {
        for (const QByteArray &line : run({"INFO", section}).split('\n')) {
            if (line.startsWith(name + ':'))
                return line.mid(name.size() + 1).trimmed().toLongLong();
        }
        return -1;
    }

    // A setting's value as CONFIG GET gives it.
    QByteArray setting(const QByteArray &name) { return run({"CONFIG", "GET", name}).split('\n').value(1); }

private:
    static QByteArray textOf(const redisReply *reply)
    {
        if (reply->type == REDIS_REPLY_INTEGER)
            return QByteArray::number(reply->integer);
        if (reply->type == REDIS_REPLY_ARRAY) {
            QByteArrayList parts;
            for (size_t i = 0; i < reply->elements; ++i)
                parts.append(textOf(reply->element[i]));
            return parts.join('\n');
        }
        return reply->str ? QByteArray(reply->str, int(reply->len)) : QByteArray();
    }

    redisContext *m_context = nullptr;
};

// A redis-server of the test's own started with the settings and users that
// scripts/run-broker.sh --files-only writes for the given options, and an administrator of
// the test's own beside those users.
class BoundedBroker
{
public:
    explicit BoundedBroker(QStringList options)
        : m_options(std::move(options))
        , m_adminPassword(QUuid::createUuid().toString(QUuid::Id128))
    {
    }

    // False with the script's or the server's words. Extra options go to redis-server.
    bool start(QString *why, const QStringList &extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        if (!runTool(QStringLiteral("bash"),
                     QStringList{QStringLiteral(TAMSEL_RUN_BROKER), QStringLiteral("--files-only")} + m_options
                         + QStringList{m_dir.path()},
                     m_dir.path(), why, environment))
            return false;
        QFile acl(file(QStringLiteral("users"), "acl"));
        if (!acl.open(QIODevice::Append)
            || acl.write("user tamsel-test-admin on >" + m_adminPassword.toUtf8() + " ~* &* +@all\n") <= 0) {
            *why = acl.errorString();
            return false;
        }
        acl.close();
        readCredentials();
        m_redis = std::make_unique<RedisServer>(QStringList{QStringLiteral("--include"), file(QStringLiteral("broker"), "conf")}
                                                + extra);
        if (!m_redis->start()) {
            *why = m_redis->output();
            return false;
        }
        return true;
    }

    RedisServer &redis() const { return *m_redis; }
    QString folder() const { return m_dir.path(); }
    bool openAdmin(AdminClient &client) const
    {
        return client.open(m_redis->port(), QStringLiteral("tamsel-test-admin"), m_adminPassword);
    }
    // The settings file with the credentials of a user: "teacher", "seat-3", "seats-1-3".
    QString settingsOf(const QString &name) const { return file(name, "json"); }
    QString user(const QString &name) const
    {
        return m_credentials.value(name).value(QLatin1String("brokerUser")).toString();
    }
    QString password(const QString &name) const
    {
        return m_credentials.value(name).value(QLatin1String("brokerPassword")).toString();
    }
    // A process of the lesson with its role's own credentials: the teacher's, or its seat's.
    QStringList arguments(const QString &role, int seat = 1) const
    {
        const QString name = role == QLatin1String("teacher") ? role : QStringLiteral("seat-%1").arg(seat);
        return QStringList{QStringLiteral("--settings"), settingsOf(name)} + networked(*m_redis, role, seat);
    }

private:
    QString file(const QString &name, const char *suffix) const
    {
        return m_dir.filePath(name + QLatin1Char('.') + QLatin1String(suffix));
    }
    // Every user's credentials as the script wrote them, by the file's name.
    void readCredentials()
    {
        const QDir folder(m_dir.path());
        for (const QString &name : folder.entryList({QStringLiteral("*.json")})) {
            QFile settings(folder.filePath(name));
            if (settings.open(QIODevice::ReadOnly))
                m_credentials.insert(QFileInfo(name).completeBaseName(), QJsonDocument::fromJson(settings.readAll()).object());
        }
    }

    QStringList m_options;
    QString m_adminPassword;
    QTemporaryDir m_dir;
    std::unique_ptr<RedisServer> m_redis;
    QHash<QString, QJsonObject> m_credentials;
};

#endif // BOUNDEDBROKER_H
