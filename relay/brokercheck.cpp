#include "brokercheck.h"

#include "brokersettings.h"
#include "brokertls.h"
#include "lessonkeys.h"
#include "redisconnection.h"

#include <QEventLoop>
#include <QSslConfiguration>

#include <hiredis/hiredis.h>

namespace {

// One command at a time over a connection of its own, on an event loop of its own: the
// connection's deadlines and bounds hold here as in the lesson.
class CheckConnection
{
public:
    CheckConnection()
    {
        QObject::connect(&m_connection, &RedisConnection::connected, &m_loop, [this] { m_loop.quit(); });
        QObject::connect(&m_connection, &RedisConnection::lost, &m_loop, [this](const QString &why) {
            m_lost = why;
            m_loop.quit();
        });
    }

    // Empty when connected, otherwise why not.
    QString open(const BrokerSettings &settings)
    {
        if (!m_connection.open(settings.host, settings.port, settings.link))
            return QStringLiteral("cannot start a connection");
        m_loop.exec();
        return m_lost;
    }

    // The error the broker gave; empty on success, or when the connection was lost.
    QString run(const QByteArrayList &arguments, long long *integer = nullptr)
    {
        bool done = false;
        QString error;
        m_connection.command(arguments, [&](redisReply *reply) {
            done = true;
            if (reply && reply->type == REDIS_REPLY_ERROR)
                error = QString::fromUtf8(reply->str, int(reply->len));
            if (reply && reply->type == REDIS_REPLY_INTEGER && integer)
                *integer = reply->integer;
            m_loop.quit();
        });
        if (!done)
            m_loop.exec();
        return error;
    }
    bool isLost() const { return !m_lost.isEmpty(); }
    QString lost() const { return m_lost; }

private:
    RedisConnection m_connection;
    QEventLoop m_loop;
    QString m_lost;
};

} // namespace

bool checkBroker(const BrokerSettings &settings, QString *message)
{
    if (settings.link.tls) {
        QSslConfiguration unused;
        QString problem;
        if (!brokerTlsConfiguration(settings.link, &unused, &problem)) {
            *message = problem;
            return false;
        }
    }
    CheckConnection connection;
    const QString unreachable = connection.open(settings);
    if (!unreachable.isEmpty()) {
        *message = QStringLiteral("cannot reach the broker at %1: %2").arg(settings.address(), unreachable);
        return false;
    }
    const auto lost = [&] { return QStringLiteral("lost the broker at %1: %2").arg(settings.address(), connection.lost()); };
    const auto full = [&](const QString &error) {
        if (RedisConnection::isBrokerFull(error))
            *message = RedisConnection::brokerFull(QStringLiteral("the broker at %1").arg(settings.address()), error);
        return RedisConnection::isBrokerFull(error);
    };
    if (!settings.password.isEmpty()) {
        QByteArrayList auth{"AUTH"};
        if (!settings.user.isEmpty())
            auth.append(settings.user.toUtf8());
        auth.append(settings.password.toUtf8());
        const QString error = connection.run(auth);
        if (connection.isLost()) {
            *message = lost();
            return false;
        }
        if (full(error))
            return false;
        if (!error.isEmpty()) {
            *message = QStringLiteral("the broker at %1 refused the credentials: %2").arg(settings.address(), error);
            return false;
        }
    }
    // A broker that wants credentials says so to the first command without them.
    for (const QByteArray &stream : {settings.lessonStream(), settings.answerStream()}) {
        const QString error = connection.run({"XLEN", stream});
        if (connection.isLost()) {
            *message = lost();
            return false;
        }
        if (full(error))
            return false;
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
            if (error.startsWith(QLatin1String("NOPERM")))
                *message += QStringLiteral("; its users are for other lessons, or for the keys of an earlier "
                                           "version (tamsel:lesson:NAME): make them again with scripts/run-broker.sh");
            return false;
        }
    }
    // Processes of the earlier keys' version would share the lesson's name and never meet this
    // one: refused before either side is half served. Users that may not read those keys
    // (NOPERM) serve no process of that version either.
    for (const QByteArray &stream : LessonKeys::earlierLayout(settings.lesson, settings.seat)) {
        long long entries = 0;
        const QString error = connection.run({"XLEN", stream}, &entries);
        if (connection.isLost()) {
            *message = lost();
            return false;
        }
        if (error.isEmpty() && entries > 0) {
            *message = QStringLiteral("the broker at %1 holds lesson %2 in the keys of an earlier version (%3): "
                                      "its processes would not meet this one; end them and delete the key, "
                                      "or give the lesson another name")
                           .arg(settings.address(), settings.lesson, QString::fromUtf8(stream));
            return false;
        }
    }
    return true;
}
