/*
 * Gathers a networked lesson's address, name, role, limits and credentials, and decides whether
 * they make a usable whole. The set functions validate one text each and store it only when it
 * passes; apply() feeds a settings file's strings through the same functions, so the file meets
 * the same rules as other callers. readEnvironment() must come after apply(), or the file's
 * credentials would replace the environment's. check() comes last, as it looks at the combination
 * rather than at single values. The rest turns the lesson's name and seat numbers into stream keys
 * and back.
 */
#include "brokersettings.h"

#include "initialenvironment.h"
#include "lessonkeys.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

// Nothing is stored until every test has passed, so a refused address leaves host, port and
// link.tls as they were.
bool BrokerSettings::setAddress(const QString &address, QString *problem)
{
    const QUrl url(address, QUrl::StrictMode);
    const bool tls = url.scheme() == QLatin1String("rediss");
    if (!url.isValid() || !(tls || url.scheme() == QLatin1String("redis")) || url.host().isEmpty()) {
        *problem = QStringLiteral("the broker's address must look like redis://HOST:PORT or rediss://HOST:PORT");
        return false;
    }
    if (!url.userInfo().isEmpty()) {
        *problem = QStringLiteral("the broker's address must not hold a user or password: "
                                  "put them in the settings file or in %1 and %2")
                       .arg(QLatin1String(UserVariable), QLatin1String(PasswordVariable));
        return false;
    }
    if (!(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment()) {
        *problem = QStringLiteral("the broker's address is redis://HOST:PORT and nothing more");
        return false;
    }
    // An address without a port gets 6379; an explicit 0 fails the range test below.
    const int urlPort = url.port(6379);
    if (urlPort < 1 || urlPort > 65535) {
        *problem = QStringLiteral("the broker's port must be from 1 to 65535");
        return false;
    }
    host = url.host();
    port = urlPort;
    link.tls = tls;
    return true;
}

bool BrokerSettings::setLesson(const QString &name, QString *problem)
{
    // Part of the stream's key: no separators, no spaces, nothing a shell would mangle.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    if (!shape.match(name).hasMatch()) {
        *problem = QStringLiteral("a lesson's name is 1 to 64 letters, digits, '.', '_' or '-'");
        return false;
    }
    lesson = name;
    return true;
}

bool BrokerSettings::setRole(const QString &name, QString *problem)
{
    if (name == QLatin1String("teacher")) {
        role = Role::Teacher;
    } else if (name == QLatin1String("student")) {
        role = Role::Student;
    } else {
        *problem = QStringLiteral("the role is teacher or student");
        return false;
    }
    // Role::Student is also the default, so check() needs this flag to tell a chosen role from
    // none.
    roleSet = true;
    return true;
}

namespace {

// False means that value was left alone: silently for an absent key, with a line in problems for a
// value of another type.
bool stringAt(const QJsonObject &object, const char *key, QString *value, QStringList *problems)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return false;
    if (!object.value(name).isString()) {
        problems->append(QStringLiteral("\"%1\" must be a string; ignored").arg(name));
        return false;
    }
    *value = object.value(name).toString();
    return true;
}

// The ignored flag changes only the message's ending; a bad value leaves target untouched either
// way.
void countAt(const QJsonObject &object, const char *key, int low, int high, int *target,
             QStringList *problems, bool ignored = true)
{
    const QString name = QLatin1String(key);
    if (!object.contains(name))
        return;
    const double value = object.value(name).toDouble(-1);
    if (!object.value(name).isDouble() || value != int(value) || value < low || value > high) {
        problems->append(QStringLiteral("\"%1\" must be a whole number from %2 to %3%4")
                             .arg(name).arg(low).arg(high)
                             .arg(ignored ? QStringLiteral("; ignored") : QString()));
        return;
    }
    *target = int(value);
}

} // namespace

void BrokerSettings::apply(const QJsonObject &object, QStringList *problems, QStringList *errors)
{
    QString text;
    QString problem;
    // What the command line refuses, the file may not slip past.
    QStringList *fatal = errors ? errors : problems;
    // The setter runs only after stringAt() has delivered a string. So "role": 5 goes to problems,
    // while "role": "guest" is refused by setRole() and goes to fatal.
    const auto take = [&](const char *key, auto setter) {
        if (stringAt(object, key, &text, problems) && !(this->*setter)(text, &problem))
            fatal->append(QStringLiteral("\"%1\": %2").arg(QLatin1String(key), problem));
    };
    take("broker", &BrokerSettings::setAddress);
    take("lesson", &BrokerSettings::setLesson);
    take("role", &BrokerSettings::setRole);
    countAt(object, "seat", 1, 10000, &seat, fatal, !errors);
    countAt(object, "room", 1, MaxRoom, &room, fatal, !errors);
    countAt(object, "streamCap", 1, MaxStreamCap, &streamCap, problems);
    countAt(object, "seatAnswersPerMinute", 1, 1000000, &seatAnswersPerMinute, problems);
    // The limit is kept in bytes but read in KiB: the default 32 MiB becomes 32768, which stays in
    // kib if the key is absent and is multiplied back to 33554432. The qint64 cast matters, as the
    // highest value allowed, 16 GiB in bytes, would overflow an int.
    int kib = int(seatAnswerBytesPerMinute / 1024);
    countAt(object, "seatAnswerKiBPerMinute", 1, 16 * 1024 * 1024, &kib, problems);
    seatAnswerBytesPerMinute = qint64(kib) * 1024;
    if (stringAt(object, "answerSeatKey", &text, problems)) {
        // An empty name passes and turns the marking off. __proto__ is refused because in
        // JavaScript assigning to that key can set an object's prototype instead of adding a
        // property.
        if (text.size() <= 64 && text != QLatin1String("__proto__"))
            answerSeatKey = text;
        else
            problems->append(QStringLiteral("\"answerSeatKey\" must be a name of at most 64 characters other than __proto__; ignored"));
    }
    countAt(object, "lessonLingerSecs", 1, MaxLifeSecs, &lessonLingerSecs, problems);
    countAt(object, "lessonIdleSecs", 1, MaxLifeSecs, &lessonIdleSecs, problems);
    stringAt(object, "brokerUser", &user, problems);
    stringAt(object, "brokerPassword", &password, problems);
    link.apply(object, problems);
}

bool BrokerSettings::checkCredentialsFile(const QString &path, const QJsonObject &object, QString *problem)
{
#ifdef Q_OS_UNIX
    if (!object.contains(QLatin1String("brokerPassword")))
        return true;
    // Qt's flags hold the owner's, group's and others' bits a hex digit each, 0x7077 for 0777.
    const int flags = int(QFileInfo(path).permissions());
    // Each shift picks one hex digit and packs it as an octal one: owner 6, group 4 and others 0
    // give 0640. The digit for the current user's rights, bits 8 to 10 in Qt, is skipped. 0640 &
    // 077 is 040, so that file is refused; 0600 leaves 0 and passes.
    const int mode = ((flags >> 12) & 07) << 6 | ((flags >> 4) & 07) << 3 | (flags & 07);
    if ((mode & 077) == 0)
        return true;
    *problem = QStringLiteral("%1 holds the broker's password but is open to others than its owner (mode %2): "
                              "it is refused until only its owner may read it (chmod 600 %1)")
                   .arg(path, QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')));
    return false;
#else
    Q_UNUSED(path)
    Q_UNUSED(object)
    Q_UNUSED(problem)
    return true;
#endif
}

void BrokerSettings::readEnvironment()
{
    // Set but empty counts too: an empty variable clears the file's value.
    if (qEnvironmentVariableIsSet(UserVariable))
        user = qEnvironmentVariable(UserVariable);
    if (qEnvironmentVariableIsSet(PasswordVariable))
        password = qEnvironmentVariable(PasswordVariable);
    // The order matters: the password is copied out first, since overwriting destroys its bytes in
    // the initial block, and the variables are unset last.
    InitialEnvironment::overwrite(PasswordVariable);
    qunsetenv(UserVariable);
    qunsetenv(PasswordVariable);
}

bool BrokerSettings::check(QString *problem) const
{
    if (!isNetworked()) {
        if (!lesson.isEmpty() || roleSet) {
            *problem = QStringLiteral("--lesson and --role belong to a lesson over a broker: give --broker too");
            return false;
        }
        return true;
    }
    if (lesson.isEmpty() || !roleSet) {
        *problem = QStringLiteral("a lesson over a broker needs --lesson NAME and --role teacher|student");
        return false;
    }
    if (!link.check(problem))
        return false;
    if (!link.tls && !allowPlaintext && !isLoopback(host)) {
        *problem = QStringLiteral("redis://%1 would send the broker's password and every lesson in the clear over the "
                                  "network: use rediss:// (TLS), or give --allow-plaintext-broker on a network "
                                  "you trust")
                       .arg(host);
        return false;
    }
    // A password without a user is allowed; only the reverse is refused.
    if (!user.isEmpty() && password.isEmpty()) {
        *problem = QStringLiteral("the broker's user has no password: set brokerPassword or %1")
                       .arg(QLatin1String(PasswordVariable));
        return false;
    }
    return true;
}

bool BrokerSettings::isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Names other than localhost are not looked up: what they resolve to may change.
    static const QRegularExpression ipv4(QStringLiteral("^(::ffff:)?127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // QUrl::host() gives an IPv6 address without its brackets, hence the bare ::1.
    return host == QLatin1String("::1") || ipv4.match(host).hasMatch();
}

QString BrokerSettings::address() const
{
    return QStringLiteral("%1://%2:%3").arg(QLatin1String(link.tls ? "rediss" : "redis"), host).arg(port);
}

QByteArray BrokerSettings::lessonStream() const
{
    return LessonKeys::lesson(lesson);
}

QByteArray BrokerSettings::answerStream(int seatNumber) const
{
    return LessonKeys::answers(lesson, seatNumber);
}

int BrokerSettings::seatOfAnswers(const QByteArray &key) const
{
    const QByteArray prefix = LessonKeys::answersPrefix(lesson);
    if (!key.startsWith(prefix))
        return 0;
    const QByteArray number = key.mid(prefix.size());
    bool ok = false;
    const int found = number.toInt(&ok);
    // Rebuilding the key from the number and comparing it whole lets a seat match one key alone,
    // whatever other spellings of the number toInt() accepts. The room's size is not considered
    // here.
    return ok && found >= 1 && answerStream(found) == key ? found : 0;
}
