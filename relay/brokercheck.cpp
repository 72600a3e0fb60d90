#include "brokercheck.h"

#include "brokersettings.h"
#include "brokertls.h"
#include "lessonkeys.h"
#include "redisconnection.h"

#include <QEventLoop>
#include <QRegularExpression>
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

    // The error the broker gave; empty on success, or when the connection was lost. An
    // integer answer goes to integer, a list's texts to texts.
    QString run(const QByteArrayList &arguments, qint64 *integer = nullptr, QStringList *texts = nullptr)
    {
        bool done = false;
        QString error;
        m_connection.command(arguments, [&](redisReply *reply) {
            done = true;
            if (reply && reply->type == REDIS_REPLY_ERROR)
                error = QString::fromUtf8(reply->str, int(reply->len));
            if (reply && reply->type == REDIS_REPLY_INTEGER && integer)
                *integer = reply->integer;
            if (reply && reply->type == REDIS_REPLY_ARRAY && texts)
                readTexts(reply, texts);
            m_loop.quit();
        });
        if (!done)
            m_loop.exec();
        return error;
    }
    bool isLost() const { return !m_lost.isEmpty(); }
    QString lost() const { return m_lost; }

private:
    // The texts of a list and of the lists in it, as a SCAN's keys are.
    static void readTexts(const redisReply *reply, QStringList *texts)
    {
        for (size_t i = 0; i < reply->elements; ++i) {
            const redisReply *element = reply->element[i];
            if (element->type == REDIS_REPLY_STRING)
                texts->append(QString::fromUtf8(element->str, int(element->len)));
            else if (element->type == REDIS_REPLY_ARRAY)
                readTexts(element, texts);
        }
    }

    RedisConnection m_connection;
    QEventLoop m_loop;
    QString m_lost;
};

// What a refusal probably means, for the end of its message; empty when nothing is known.
QString tlsHint(const BrokerSettings &settings, const QString &why)
{
    if (settings.link.tls && !why.contains(QLatin1String("certificate"), Qt::CaseInsensitive))
        return QStringLiteral(" (a broker that does not finish the TLS handshake probably speaks plain Redis on "
                              "this port: try redis://%1:%2)")
            .arg(settings.host)
            .arg(settings.port);
    if (!settings.link.tls && why.contains(QLatin1String("closed")))
        return QStringLiteral(" (a broker that closes a plain connection at its first command probably speaks TLS on "
                              "this port: try rediss://%1:%2)")
            .arg(settings.host)
            .arg(settings.port);
    return QString();
}

// Users that scripts/run-broker.sh makes are named for their seats: "tamsel-seat-4",
// "tamsel-seats-1-3".
QString seatsOfUser(const QString &user)
{
    static const QRegularExpression one(QStringLiteral("(?:^|-)seat-([0-9]+)$"));
    static const QRegularExpression range(QStringLiteral("(?:^|-)seats-([0-9]+)-([0-9]+)$"));
    const QRegularExpressionMatch seat = one.match(user);
    if (seat.hasMatch())
        return QStringLiteral("seat %1").arg(seat.captured(1));
    const QRegularExpressionMatch seats = range.match(user);
    if (seats.hasMatch())
        return QStringLiteral("seats %1 to %2").arg(seats.captured(1), seats.captured(2));
    return QString();
}

QString permissionHint(const BrokerSettings &settings, const QByteArray &stream)
{
    const QString user = settings.user.isEmpty() ? QStringLiteral("default") : settings.user;
    if (stream == settings.lessonStream())
        return QStringLiteral(" (user \"%1\" may not read lesson \"%2\": is the lesson's name spelt as the teacher's? "
                              "Credentials may be held to their lessons)")
            .arg(user, settings.lesson);
    const QString seats = seatsOfUser(user);
    if (seats.isEmpty())
        return QStringLiteral(" (user \"%1\"'s credentials do not cover seat %2's answers: are they another seat's?)")
            .arg(user)
            .arg(settings.seat);
    return QStringLiteral(" (user \"%1\"'s credentials are for %2, and this process plays seat %3: use its seat's "
                          "credentials, or --seat to match them)")
        .arg(user, seats)
        .arg(settings.seat);
}

} // namespace

bool checkBroker(const BrokerSettings &settings, QString *message, QString *note)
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
        *message = QStringLiteral("cannot reach the broker at %1: %2%3")
                       .arg(settings.address(), unreachable, tlsHint(settings, unreachable));
        return false;
    }
    const auto lost = [&] {
        return QStringLiteral("lost the broker at %1: %2%3")
            .arg(settings.address(), connection.lost(), tlsHint(settings, connection.lost()));
    };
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
    qint64 lessonLength = -1;
    for (const QByteArray &stream : {settings.lessonStream(), settings.answerStream()}) {
        const QString error = connection.run({"XLEN", stream}, stream == settings.lessonStream() ? &lessonLength : nullptr);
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
            *message = QStringLiteral("the broker at %1 refused to read %2: %3%4")
                           .arg(settings.address(), QString::fromUtf8(stream), error,
                                error.startsWith(QLatin1String("NOPERM")) ? permissionHint(settings, stream) : QString());
            // Users made for the keys of an earlier version refuse the lesson's stream first.
            if (error.startsWith(QLatin1String("NOPERM")) && stream == settings.lessonStream())
                *message += QStringLiteral("; its users are for other lessons, or for the keys of an earlier "
                                           "version (tamsel:lesson:NAME): make them again with scripts/run-broker.sh");
            return false;
        }
    }
    // Processes of the earlier keys' version would share the lesson's name and never meet this
    // one: refused before either side is half served. Users that may not read those keys
    // (NOPERM) serve no process of that version either.
    for (const QByteArray &stream : LessonKeys::earlierLayout(settings.lesson, settings.seat)) {
        qint64 entries = 0;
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
    // A student of a lesson that has nothing on the broker waits for its teacher, or for a
    // lesson of another name.
    if (note && settings.role == BrokerSettings::Role::Student && lessonLength == 0) {
        QStringList keys;
        const bool listed = connection.run({"SCAN", "0", "MATCH", LessonKeys::lesson(QStringLiteral("*")), "COUNT", "1000"},
                                           nullptr, &keys)
                                .isEmpty();
        QStringList lessons;
        for (const QString &key : qAsConst(keys)) {
            const QString name = LessonKeys::lessonOf(key.toUtf8());
            if (!name.isEmpty())
                lessons.append(name);
        }
        lessons.sort();
        *note = QStringLiteral("lesson \"%1\" has nothing on the broker at %2 yet: its windows open once its teacher "
                               "starts it; is its name spelt as the teacher's?%3")
                    .arg(settings.lesson, settings.address(),
                         !listed || lessons.isEmpty() ? QString()
                                                      : QStringLiteral(" Lessons there: %1").arg(lessons.join(QLatin1String(", "))));
    }
    return true;
}
