/*
 * Runs a private redis-server on loopback in one of three modes and hands out what other processes
 * need to reach it. start() first fills a temporary folder with the users' files and, for TLS, the
 * certificates, because the server's options name them, and launches the server last. The
 * accessors then derive paths, credentials and the address from the mode, the rooms and that
 * folder, so they are meaningful once start() has returned true. Failures come back as text
 * through the caller's QString. The folder goes with the object, and the settings files with it.
 */
#include "benchbroker.h"

#include "brokerfiles.h"
#include "redisserver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The stem of the teacher's file names: teacher.json, and tls-teacher.json beside it in TLS mode.
const QString Teacher = QStringLiteral("teacher");

// A file that cannot be opened or does not hold a JSON object gives an empty object, whose keys
// then all read as empty strings.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QString modeName(BrokerMode mode)
{
    switch (mode) {
    case BrokerMode::Plain:
        return QStringLiteral("plain");
    case BrokerMode::Roles:
        return QStringLiteral("roles");
    case BrokerMode::Tls:
        return QStringLiteral("tls");
    }
    return QString();
}

bool parseModes(const QString &names, QVector<BrokerMode> *modes, QString *problem)
{
    modes->clear();
    // Empty parts are skipped, so "plain,,tls" is two modes, and an empty string gets as far as
    // the check after the loop.
    for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool known = false;
        for (BrokerMode mode : {BrokerMode::Plain, BrokerMode::Roles, BrokerMode::Tls}) {
            // A mode already in the list leaves known false, so "tls,tls" is refused with the same
            // message as an unknown name. Spaces around a name do not matter.
            if (name.trimmed() == modeName(mode) && !modes->contains(mode)) {
                modes->append(mode);
                known = true;
            }
        }
        if (!known) {
            *problem = QStringLiteral("--modes takes plain, roles and tls, each once, comma-separated: not '%1'").arg(name);
            return false;
        }
    }
    if (modes->isEmpty()) {
        *problem = QStringLiteral("--modes takes at least one of plain, roles and tls");
        return false;
    }
    return true;
}

BenchBroker::BenchBroker(BrokerMode mode, const QVector<SeatRange> &rooms)
    : m_mode(mode)
    , m_rooms(rooms)
{
}

// Defined here because the header only declares RedisServer, and unique_ptr needs the whole type
// to delete it. Members go in reverse order of declaration, so the server object is destroyed
// before the folder its files are in.
BenchBroker::~BenchBroker() = default;

bool BenchBroker::start(QString *why)
{
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder for the broker");
        return false;
    }
    QStringList options;
    // A plain broker keeps the default user and needs no settings file; the other two modes load
    // the users from the broker.conf that makeUsers() leaves in the folder.
    if (m_mode != BrokerMode::Plain) {
        if (!makeUsers(why))
            return false;
        options << QStringLiteral("--include") << m_dir.filePath(QStringLiteral("broker.conf"));
    }
    int port = 0;
    if (m_mode == BrokerMode::Tls) {
        if (!makeCertificates(why))
            return false;
        // The port has to be known before the server starts, since it goes both into the options
        // and to RedisServer. Without TLS it stays 0 here.
        port = freeLoopbackPort();
        // The later --port wins: the broker listens on its TLS port alone.
        options << QStringLiteral("--port") << QStringLiteral("0")
                << QStringLiteral("--tls-port") << QString::number(port)
                << QStringLiteral("--tls-cert-file") << m_dir.filePath(QStringLiteral("broker.pem"))
                << QStringLiteral("--tls-key-file") << m_dir.filePath(QStringLiteral("broker.key"))
                << QStringLiteral("--tls-ca-cert-file") << m_dir.filePath(QStringLiteral("ca.pem"))
                << QStringLiteral("--tls-auth-clients") << QStringLiteral("no");
    }
    m_redis = std::make_unique<RedisServer>(options, port);
    if (!m_redis->start()) {
        *why = QStringLiteral("the broker did not start: %1").arg(m_redis->output());
        return false;
    }
    // Read back from the server, not taken from the local port, which is 0 in two of the modes.
    // Until this point address() would name port 0.
    m_port = m_redis->port();
    return true;
}

// The users, their credentials files and the broker's settings, from the script that
// makes them for a lesson across machines.
bool BenchBroker::makeUsers(QString *why)
{
    // Ranges with both ends included: rooms {1, 3} and {4, 1} become "1-3,4-4".
    QStringList seats;
    for (const SeatRange &room : m_rooms)
        seats << QStringLiteral("%1-%2").arg(room.first).arg(room.first + room.count - 1);
    return makeBrokerUsers(QStringLiteral(TAMSEL_RUN_BROKER), m_dir.path(), seats.join(QLatin1Char(',')), why);
}

// A CA of the run's own and the broker's certificate for 127.0.0.1 signed by it; each
// process's settings name the CA beside its credentials.
bool BenchBroker::makeCertificates(QString *why)
{
    const QString extensions = m_dir.filePath(QStringLiteral("broker.ext"));
    if (!writeLoopbackExtensions(extensions)) {
        *why = QStringLiteral("the certificate's extensions could not be written");
        return false;
    }
    // The order matters: the CA must exist before it can sign, and the broker's key and request
    // before they can be signed. The tools run in the temporary folder, so the bare file names
    // land there.
    const QStringList steps[] = {
        opensslNewKey(QStringLiteral("ca"), QStringLiteral("/CN=Tamsel benchmark CA"))
            + QStringList{QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                          QStringLiteral("-out"), QStringLiteral("ca.pem")},
        opensslNewKey(QStringLiteral("broker"), QStringLiteral("/CN=127.0.0.1"))
            + QStringList{QStringLiteral("-out"), QStringLiteral("broker.csr")},
        opensslSign(QStringLiteral("broker")) + QStringList{QStringLiteral("-extfile"), extensions},
    };
    for (const QStringList &step : steps) {
        if (!runTool(QStringLiteral("openssl"), step, m_dir.path(), why))
            return false;
    }
    // Needs the files of makeUsers(), which start() calls first: each TLS file is a copy of one of
    // those with the CA added.
    if (!writeTlsSettings(Teacher, why))
        return false;
    for (int room = 0; room < m_rooms.size(); ++room) {
        if (!writeTlsSettings(userFile(room), why))
            return false;
    }
    return true;
}

bool BenchBroker::writeTlsSettings(const QString &name, QString *why)
{
    QJsonObject settings = readJson(m_dir.filePath(name + QStringLiteral(".json")));
    settings.insert(QStringLiteral("brokerCaFile"), m_dir.filePath(QStringLiteral("ca.pem")));
    // A second file, so that the script's own stays as it was for userOf(). The permissions are
    // narrowed while the file is still empty, before the password is written into it.
    QFile file(m_dir.filePath(QStringLiteral("tls-%1.json").arg(name)));
    // The password goes with it: only its owner may read it, as the script's own files.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(settings).toJson(QJsonDocument::Compact)) < 0) {
        *why = QStringLiteral("the TLS settings of %1 could not be written").arg(name);
        return false;
    }
    return true;
}

// The name stem of a room's files: seats {4, 1} give "seat-4", seats {1, 3} give "seats-1-3". It
// has to agree with the names the script gives its files, or the credentials are not found.
QString BenchBroker::userFile(int room) const
{
    // An index outside the rooms yields a default SeatRange, which is seat 1 alone.
    const SeatRange seats = m_rooms.value(room);
    if (seats.count == 1)
        return QStringLiteral("seat-%1").arg(seats.first);
    return QStringLiteral("seats-%1-%2").arg(seats.first).arg(seats.first + seats.count - 1);
}

QString BenchBroker::settingsOf(const QString &name) const
{
    switch (m_mode) {
    case BrokerMode::Plain:
        return QString();
    case BrokerMode::Roles:
        return m_dir.filePath(name + QStringLiteral(".json"));
    case BrokerMode::Tls:
        return m_dir.filePath(QStringLiteral("tls-%1.json").arg(name));
    }
    return QString();
}

// In TLS mode as well the credentials come from the script's file, since the TLS copy differs by
// the CA only. An empty user means the default one, without AUTH.
BrokerUser BenchBroker::userOf(const QString &name) const
{
    if (m_mode == BrokerMode::Plain)
        return BrokerUser();
    const QJsonObject credentials = readJson(m_dir.filePath(name + QStringLiteral(".json")));
    return BrokerUser{credentials.value(QLatin1String("brokerUser")).toString(),
                      credentials.value(QLatin1String("brokerPassword")).toString()};
}

QString BenchBroker::address() const
{
    // The rediss scheme is what tells a client to speak TLS.
    return QStringLiteral("%1://%2:%3")
        .arg(QLatin1String(m_mode == BrokerMode::Tls ? "rediss" : "redis"), host())
        .arg(m_port);
}

BrokerLink BenchBroker::link() const
{
    BrokerLink link;
    link.tls = m_mode == BrokerMode::Tls;
    if (link.tls)
        link.caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    return link;
}

QString BenchBroker::teacherSettings() const
{
    return settingsOf(Teacher);
}

// The room is an index into the ranges given to the constructor, counted from 0, not a seat
// number.
QString BenchBroker::roomSettings(int room) const
{
    return settingsOf(userFile(room));
}

BrokerUser BenchBroker::teacher() const
{
    return userOf(Teacher);
}

BrokerUser BenchBroker::room(int room) const
{
    return userOf(userFile(room));
}

QStringList BenchBroker::redisBenchmarkOptions() const
{
    QStringList options{QStringLiteral("-h"), host(), QStringLiteral("-p"), QString::number(m_port)};
    if (m_mode == BrokerMode::Tls)
        options << QStringLiteral("--tls") << QStringLiteral("--cacert") << m_dir.filePath(QStringLiteral("ca.pem"));
    // redis-benchmark takes a password on its command line alone; this one is the run's
    // own, for a broker on loopback that ends with the run.
    const BrokerUser user = teacher();
    // Empty in plain mode, where the options end with the host and port.
    if (!user.name.isEmpty())
        options << QStringLiteral("--user") << user.name << QStringLiteral("-a") << user.password;
    return options;
}
