/*
 * Checks that a broker can be reached, accepts the credentials and lets both streams be read,
 * using one short-lived connection. The steps run in that order and the first failure ends the
 * check, with a message that names the step. The streams are only asked for their length, so
 * nothing in the broker changes.
 */
#include "brokercheck.h"

#include "brokersettings.h"

#include <QByteArrayList>
#include <QVector>

#include <hiredis/hiredis.h>

#include <memory>

namespace {

constexpr int TimeoutSecs = 3;

struct ContextFree
{
    void operator()(redisContext *context) const { redisFree(context); }
};
struct ReplyFree
{
    void operator()(redisReply *reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// Passes each argument with its length, so spaces or null bytes in a password stay part of it. The
// pointers refer to the data of arguments, which outlives the call.
Reply run(redisContext *context, const QByteArrayList &arguments)
{
    QVector<const char *> argv;
    QVector<size_t> lengths;
    for (const QByteArray &argument : arguments) {
        argv.append(argument.constData());
        lengths.append(size_t(argument.size()));
    }
    return Reply(static_cast<redisReply *>(
        redisCommandArgv(context, argv.size(), argv.data(), lengths.data())));
}

QString errorOf(const Reply &reply, redisContext *context)
{
    // No reply at all means the connection failed, and then only the context knows why. An empty
    // result stands for success.
    if (!reply)
        return QString::fromUtf8(context->errstr);
    if (reply->type == REDIS_REPLY_ERROR)
        return QString::fromUtf8(reply->str, int(reply->len));
    return QString();
}

} // namespace

bool checkBroker(const BrokerSettings &settings, QString *message)
{
    const timeval timeout{TimeoutSecs, 0};
    std::unique_ptr<redisContext, ContextFree> context(
        redisConnectWithTimeout(settings.host.toUtf8().constData(), settings.port, timeout));
    // A null context means that hiredis could not allocate one; other failures come back as a
    // context with err set.
    if (!context || context->err) {
        *message = QStringLiteral("cannot reach the broker at %1: %2")
                       .arg(settings.address(), context ? QString::fromUtf8(context->errstr)
                                                        : QStringLiteral("out of memory"));
        return false;
    }
    if (!settings.password.isEmpty()) {
        QByteArrayList auth{"AUTH"};
        // Without a user, AUTH takes the password alone, which Redis applies to its default user.
        if (!settings.user.isEmpty())
            auth.append(settings.user.toUtf8());
        auth.append(settings.password.toUtf8());
        const QString error = errorOf(run(context.get(), auth), context.get());
        if (!error.isEmpty()) {
            *message = QStringLiteral("the broker at %1 refused the credentials: %2").arg(settings.address(), error);
            return false;
        }
    }
    // A broker that wants credentials says so to the first command without them.
    for (const QByteArray &stream : {settings.lessonStream(), settings.answerStream()}) {
        // XLEN gives 0 for a stream that does not exist yet, so a fresh broker passes; a key of
        // another type gives an error.
        const QString error = errorOf(run(context.get(), {"XLEN", stream}), context.get());
        if (error.startsWith(QLatin1String("NOAUTH"))) {
            *message = QStringLiteral("the broker at %1 wants credentials: set brokerUser and brokerPassword "
                                      "in the settings file, or %2 and %3")
                           .arg(settings.address(), QLatin1String(BrokerSettings::UserVariable),
                                QLatin1String(BrokerSettings::PasswordVariable));
            return false;
        }
        if (!error.isEmpty()) {
            *message = QStringLiteral("the broker at %1 refused to read %2: %3")
                           .arg(settings.address(), QString::fromUtf8(stream), error);
            return false;
        }
    }
    return true;
}
