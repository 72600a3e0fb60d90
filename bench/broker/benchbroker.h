#ifndef BENCHBROKER_H
#define BENCHBROKER_H

#include "relay/brokerlink.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

class RedisServer;

// How the lesson's processes reach the broker: the default user on a plain port; a user
// for each role, as scripts/run-broker.sh makes them, the broker checking every command
// against its ACL; or those users over TLS alone, with a CA and the broker's certificate
// made for the run.
enum class BrokerMode { Plain, Roles, Tls };

QString modeName(BrokerMode mode);
// Names such as "plain,roles,tls", in the order given; false with the reason.
bool parseModes(const QString &names, QVector<BrokerMode> *modes, QString *problem);

struct BrokerUser
{
    QString name; // empty for the default user, which needs no AUTH
    QString password;
};

// A student process's seats: first and how many.
struct SeatRange
{
    int first = 1;
    int count = 1;
};

// A redis-server of the run's own, set up for the mode, with what each process needs to
// reach it.
class BenchBroker
{
public:
    BenchBroker(BrokerMode mode, const QVector<SeatRange> &rooms);
    ~BenchBroker();
    BenchBroker(const BenchBroker &) = delete;
    BenchBroker &operator=(const BenchBroker &) = delete;

    // False with the script's, openssl's or the server's words.
    bool start(QString *why);

    BrokerMode mode() const { return m_mode; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return m_port; }
    QString address() const;
    BrokerLink link() const;
    // The --settings file the teacher, or the student process of a room, starts with;
    // empty where the default user needs none.
    QString teacherSettings() const;
    QString roomSettings(int room) const;
    BrokerUser teacher() const;
    BrokerUser room(int room) const;
    // redis-benchmark's options to reach the broker as the teacher.
    QStringList redisBenchmarkOptions() const;

private:
    bool makeUsers(QString *why);
    bool makeCertificates(QString *why);
    bool writeTlsSettings(const QString &name, QString *why);
    QString userFile(int room) const;
    QString settingsOf(const QString &name) const;
    BrokerUser userOf(const QString &name) const;

    BrokerMode m_mode;
    QVector<SeatRange> m_rooms;
    QTemporaryDir m_dir;
    std::unique_ptr<RedisServer> m_redis;
    int m_port = 0;
};

#endif // BENCHBROKER_H
