#ifndef BROKERCLIENT_H
#define BROKERCLIENT_H

#include <QByteArrayList>
#include <QString>
#include <QVector>

#include <hiredis/hiredis.h>

// A plain connection of the test's own to the broker, as anyone holding a user's
// credentials could make it with redis-cli.
class BrokerClient
{
public:
    ~BrokerClient()
    {
        if (m_context)
            redisFree(m_context);
    }

    // False when it cannot connect; then run says why.
    bool open(int port, const QString &user = QString(), const QString &password = QString())
    {
        m_context = redisConnect("127.0.0.1", port);
        if (!m_context || m_context->err)
            return false;
        return password.isEmpty() || run({"AUTH", user.toUtf8(), password.toUtf8()}) == QLatin1String("OK");
    }

    // The reply in a word: an error's code, "id" for an entry id, "array", "integer", "nil",
    // a status as it is; "no reply: ..." when the connection failed.
    QString run(const QByteArrayList &arguments)
    {
        QVector<const char *> argv;
        QVector<size_t> lengths;
        for (const QByteArray &argument : arguments) {
            argv.append(argument.constData());
            lengths.append(size_t(argument.size()));
        }
        auto *reply = static_cast<redisReply *>(redisCommandArgv(m_context, argv.size(), argv.data(), lengths.data()));
        if (!reply)
            return QStringLiteral("no reply: ") + QString::fromUtf8(m_context->errstr);
        QString said;
        const QString text = QString::fromUtf8(reply->str, reply->str ? int(reply->len) : 0);
        switch (reply->type) {
        case REDIS_REPLY_ERROR:
            said = text.section(QLatin1Char(' '), 0, 0);
            break;
        case REDIS_REPLY_STRING:
            said = text.contains(QLatin1Char('-')) && text.at(0).isDigit() ? QStringLiteral("id") : text;
            break;
        case REDIS_REPLY_STATUS:
            said = text;
            break;
        case REDIS_REPLY_ARRAY:
            said = QStringLiteral("array");
            break;
        case REDIS_REPLY_INTEGER:
            said = QString::number(reply->integer);
            break;
        default:
            said = QStringLiteral("nil");
        }
        freeReplyObject(reply);
        return said;
    }

private:
    redisContext *m_context = nullptr;
};

#endif // BROKERCLIENT_H
