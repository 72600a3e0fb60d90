/*
 * Decides at construction whether the lesson runs over a broker, and owns the transport if it
 * does. A local lesson has no transport, passes the check without any connection and makes start()
 * do nothing. A build without broker support still accepts local lessons but refuses networked
 * ones in check().
 */
#include "brokerlesson.h"

#include "lessontransport.h"

#ifdef TAMSEL_HAVE_BROKER
#include "brokercheck.h"
#include "redistransport.h"
#endif

BrokerLesson::BrokerLesson(const BrokerSettings &settings)
    : m_settings(settings)
{
#ifdef TAMSEL_HAVE_BROKER
    if (settings.isNetworked())
        m_transport = std::make_unique<RedisTransport>(settings);
#endif
}

BrokerLesson::~BrokerLesson() = default;

bool BrokerLesson::check(QString *message, QString *note) const
{
    if (!m_settings.isNetworked())
        return true;
#ifdef TAMSEL_HAVE_BROKER
    return checkBroker(m_settings, message, note);
#else
    Q_UNUSED(note)
    *message = QStringLiteral("this dev host was built without hiredis: it cannot meet a lesson over a broker");
    return false;
#endif
}

RedisTransport *BrokerLesson::redisTransport() const
{
#ifdef TAMSEL_HAVE_BROKER
    // The cast gives null when no transport was made, which start() relies on.
    return qobject_cast<RedisTransport *>(m_transport.get());
#else
    return nullptr;
#endif
}

QString BrokerLesson::roleText() const
{
    // A local run plays both sides, so neither role nor lesson is named; a networked one reads
    // like "student, lesson algebra".
    if (!m_settings.isNetworked())
        return QStringLiteral("teacher and students");
    const bool teacher = m_settings.role == BrokerSettings::Role::Teacher;
    return QStringLiteral("%1, lesson %2").arg(teacher ? QStringLiteral("teacher") : QStringLiteral("student"),
                                                m_settings.lesson);
}

void BrokerLesson::start()
{
#ifdef TAMSEL_HAVE_BROKER
    if (RedisTransport *redis = redisTransport())
        redis->start();
#endif
}
