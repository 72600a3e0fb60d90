/*
 * Reads the broker connection's settings out of a JSON object and checks that they fit together.
 * apply() overwrites a field only when its key holds an acceptable value, so the default or an
 * earlier value survives an absent or bad one. check() judges the combined result and needs tls to
 * be set first, which BrokerSettings::setAddress does from the address's scheme.
 */
#include "brokerlink.h"

namespace {

template<typename Number>
void readRange(const QJsonObject &object, const char *key, qint64 low, qint64 high, Number *target,
               QStringList *problems)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return;
    const double value = object.value(name).toDouble(-1);
    // The comparison with qint64 turns away fractions, and isDouble() other types: for
    // brokerReplyMsecs, 2000.5 and "2000" are refused, as is 1000, below ShortestReplyMsecs, while
    // 2000 is taken.
    if (!object.value(name).isDouble() || value != qint64(value) || value < low || value > high) {
        problems->append(QStringLiteral("\"%1\" must be a whole number from %2 to %3; ignored")
                             .arg(name).arg(low).arg(high));
        return;
    }
    *target = Number(value);
}

void readPath(const QJsonObject &object, const char *key, QString *target, QStringList *problems)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return;
    if (!object.value(name).isString() || object.value(name).toString().isEmpty()) {
        problems->append(QStringLiteral("\"%1\" must be a file's path; ignored").arg(name));
        return;
    }
    *target = object.value(name).toString();
}

} // namespace

void BrokerLink::apply(const QJsonObject &object, QStringList *problems)
{
    readPath(object, "brokerCaFile", &caFile, problems);
    readPath(object, "brokerCertFile", &certFile, problems);
    readPath(object, "brokerKeyFile", &keyFile, problems);
    readRange(object, "brokerReplyMsecs", ShortestReplyMsecs, 600000, &replyMsecs, problems);
    readRange(object, "brokerPingMsecs", 100, 600000, &pingMsecs, problems);
    readRange(object, "brokerReplyLimit", 1024, qint64(512) * 1024 * 1024, &replyChars, problems);
}

bool BrokerLink::check(QString *problem) const
{
    if (!tls && !(caFile.isEmpty() && certFile.isEmpty() && keyFile.isEmpty())) {
        *problem = QStringLiteral("brokerCaFile, brokerCertFile and brokerKeyFile belong to a rediss:// address");
        return false;
    }
    // Both empty or both given passes; one alone does not.
    if (certFile.isEmpty() != keyFile.isEmpty()) {
        *problem = QStringLiteral("a client certificate needs both brokerCertFile and brokerKeyFile");
        return false;
    }
    return true;
}
