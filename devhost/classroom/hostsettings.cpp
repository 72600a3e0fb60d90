/*
 * Reads the dev host's settings from JSON over built-in defaults, and builds from them the reply
 * each window gets. Loading parses the file, has its credentials checked, applies the keys and
 * then keeps the whole object for other readers. Each small reader changes its target only when
 * the key is present and its value acceptable, so settings can be applied in layers, the later
 * over the earlier. Bad values are collected as text instead of stopping the read; a refused
 * portal base goes to a separate list when the caller gives one.
 */
#include "classroom/hostsettings.h"

#include "classroom/nearestname.h"
#include "relay/brokersettings.h"
#include "tamselprotocol.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

namespace {

// The common gate of the readers: true only when the key is there with an acceptable value. A
// missing key is no problem and says nothing; a wrong value adds a line, if there is a list to add
// it to. The caller works out hasType, so it can cover a range as well as a type.
bool check(const QJsonObject &object, const QString &key, bool hasType, const char *typeName,
           QStringList *problems)
{
    if (!object.contains(key))
        return false;
    if (!hasType && problems)
        problems->append(QStringLiteral("\"%1\" must be %2; ignored").arg(key, QLatin1String(typeName)));
    return hasType;
}

void readString(const QJsonObject &object, const QString &key, QString &target, QStringList *problems)
{
    // An empty string counts as a value and replaces the default.
    if (check(object, key, object.value(key).isString(), "a string", problems))
        target = object.value(key).toString();
}

void readObject(const QJsonObject &object, const QString &key, QJsonObject &target, QStringList *problems)
{
    // The object is replaced whole, not merged: a "teacher" that gives only a name loses the
    // default id.
    if (check(object, key, object.value(key).isObject(), "an object", problems))
        target = object.value(key).toObject();
}

void readNumber(const QJsonObject &object, const QString &key, float &target, QStringList *problems)
{
    // Only the type is checked; the number is taken as it stands.
    if (check(object, key, object.value(key).isDouble(), "a number", problems))
        target = float(object.value(key).toDouble());
}

void readCount(const QJsonObject &object, const QString &key, int low, int high, int &target, QStringList *problems)
{
    // A value that isn't a number reads as -1 here, but it is isDouble that turns it away.
    // Comparing with int(value) refuses fractions: 2.5 becomes 2 and no longer matches.
    const double value = object.value(key).toDouble(-1);
    // The text from qPrintable lives until the whole condition has been evaluated, long enough for
    // check to copy it into the message. A "trafficLogLimit" of 0 is reported as "must be a whole
    // number from 1 to 10000000; ignored".
    if (check(object, key, object.value(key).isDouble() && value == int(value) && value >= low && value <= high,
              qPrintable(QStringLiteral("a whole number from %1 to %2").arg(low).arg(high)), problems))
        target = int(value);
}

void readStudents(const QJsonObject &object, QJsonArray &target, QStringList *problems)
{
    const QString key = QStringLiteral("students");
    // A number is how many student windows to open, read with the broker's keys.
    if (object.value(key).isDouble())
        return;
    if (!check(object, key, object.value(key).isArray(), "an array", problems))
        return;
    QJsonArray users;
    // An entry that isn't an object is left out and those after it move up: of two objects with a
    // 5 between them, the second becomes student 2, not 3.
    for (const QJsonValue &user : object.value(key).toArray()) {
        if (user.isObject())
            users.append(user);
        else if (problems)
            problems->append(QStringLiteral("a student must be an object; ignored"));
    }
    // Replaces the earlier list entirely; an empty array brings back the generated users.
    target = users;
}

// A base the command line would refuse stops the run from the file too.
void readPortal(const QJsonObject &object, const QString &key, QString &target, QStringList *problems,
                QStringList *errors)
{
    // Read into a local first, so that a refused base never reaches the target. A missing,
    // mistyped or empty one ends here without touching it.
    QString base;
    readString(object, key, base, problems);
    if (base.isEmpty())
        return;
    QString problem;
    if (PortalBases::check(base, &problem))
        target = base;
    else if (errors)
        errors->append(QStringLiteral("\"%1\": %2").arg(key, problem));
}

// "portal" serves both sides; a side's own key goes over it.
void readPortals(const QJsonObject &object, PortalBases &portals, QStringList *problems, QStringList *errors)
{
    QString both;
    readPortal(object, QStringLiteral("portal"), both, problems, errors);
    // Must come before the two reads below, or it would overwrite a side's own base. If
    // "teacherPortal" is then refused, the teacher stays on the shared one.
    if (!both.isEmpty())
        portals.teacher = portals.student = both;
    readPortal(object, QStringLiteral("teacherPortal"), portals.teacher, problems, errors);
    readPortal(object, QStringLiteral("studentPortal"), portals.student, problems, errors);
}

void warnUnknown(const QJsonObject &object, const QStringList &known, const QString &prefix,
                 QStringList *problems)
{
    if (!problems)
        return;
    // The prefix shows where the key sits: a stray "depth" inside "window" is listed as
    // "window.depth", followed by whatever hint there is.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key()))
            problems->append(QStringLiteral("unknown key \"%1%2\"%3; ignored")
                                 .arg(prefix, it.key(), NearestName::hint(it.key(), known)));
    }
}

void readLayout(const QJsonObject &object, WindowLayout &layout, QStringList *problems)
{
    readString(object, QStringLiteral("title"), layout.title, problems);
    readString(object, QStringLiteral("layer"), layout.layer, problems);
    // Stays empty when "window" is missing or no object, and the reads below then find no keys and
    // keep the current values.
    QJsonObject window;
    readObject(object, QStringLiteral("window"), window, problems);
    readNumber(window, QStringLiteral("left"), layout.left, problems);
    readNumber(window, QStringLiteral("top"), layout.top, problems);
    readNumber(window, QStringLiteral("width"), layout.width, problems);
    readNumber(window, QStringLiteral("height"), layout.height, problems);
    readNumber(window, QStringLiteral("minWidth"), layout.minWidth, problems);
    readNumber(window, QStringLiteral("minHeight"), layout.minHeight, problems);
    readNumber(window, QStringLiteral("maxWidth"), layout.maxWidth, problems);
    readNumber(window, QStringLiteral("maxHeight"), layout.maxHeight, problems);
    // Passes through a float to share readNumber, starting from the current value so that a
    // missing "z" changes nothing. The fraction is dropped: 10.7 gives 10.
    float z = float(layout.zOrder);
    readNumber(window, QStringLiteral("z"), z, problems);
    layout.zOrder = int(z);
}

} // namespace

// The default expiry is two hours (7200 seconds) after construction, as a string of Unix seconds.
// It isn't renewed later; an "expire" in the settings replaces it.
HostSettings::HostSettings()
    : expire(QString::number(QDateTime::currentSecsSinceEpoch() + 2 * 60 * 60))
    , teacher{{QStringLiteral("id"), QStringLiteral("teacher")},
              {QStringLiteral("name"), QStringLiteral("Teacher")}}
{
}

void HostSettings::apply(const QJsonObject &object, QStringList *problems, QStringList *errors)
{
    // The broker's keys are read by its own settings, from the same object.
    static const QStringList known{
        QStringLiteral("appid"), QStringLiteral("conferenceId"), QStringLiteral("token"), QStringLiteral("expire"),
        QStringLiteral("lang"), QStringLiteral("env"), QStringLiteral("teacher"), QStringLiteral("students"),
        QStringLiteral("title"), QStringLiteral("layer"), QStringLiteral("window"), QStringLiteral("portal"),
        QStringLiteral("teacherPortal"), QStringLiteral("studentPortal"), QStringLiteral("broker"),
        QStringLiteral("lesson"), QStringLiteral("role"), QStringLiteral("seat"), QStringLiteral("streamCap"),
        QStringLiteral("brokerUser"), QStringLiteral("brokerPassword"), QStringLiteral("brokerReplyMsecs"),
        QStringLiteral("brokerPingMsecs"), QStringLiteral("brokerReplyLimit"), QStringLiteral("brokerCaFile"),
        QStringLiteral("brokerCertFile"), QStringLiteral("brokerKeyFile"), QStringLiteral("trafficLogLimit"),
        QStringLiteral("seatAnswersPerMinute"), QStringLiteral("seatAnswerKiBPerMinute"), QStringLiteral("answerSeatKey"),
        QStringLiteral("trafficLogChars"),
    };
    static const QStringList window{
        QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"), QStringLiteral("height"),
        QStringLiteral("minWidth"), QStringLiteral("minHeight"), QStringLiteral("maxWidth"),
        QStringLiteral("maxHeight"), QStringLiteral("z"),
    };
    // A key read anywhere from this object has to be in the list, or it is reported as ignored
    // although it works.
    warnUnknown(object, known, QString(), problems);
    warnUnknown(object.value(QStringLiteral("window")).toObject(), window, QStringLiteral("window."), problems);
    readString(object, QStringLiteral("appid"), appId, problems);
    readString(object, QStringLiteral("conferenceId"), conferenceId, problems);
    readString(object, QStringLiteral("token"), token, problems);
    readString(object, QStringLiteral("expire"), expire, problems);
    readString(object, QStringLiteral("lang"), lang, problems);
    readString(object, QStringLiteral("env"), env, problems);
    readObject(object, QStringLiteral("teacher"), teacher, problems);
    readStudents(object, students, problems);
    readLayout(object, layout, problems);
    // Without an error list a refused base is still reported, among the problems.
    readPortals(object, portals, problems, errors ? errors : problems);
    readCount(object, QStringLiteral("trafficLogLimit"), 1, 10000000, trafficLogLimit, problems);
    // The upper bound, 1073741824, still fits a 32-bit int.
    readCount(object, QStringLiteral("trafficLogChars"), 1024, 1024 * 1024 * 1024, trafficLogChars, problems);
}

bool HostSettings::loadFile(const QString &path, QStringList *problems, QStringList *errors)
{
    // The problems list is required here, unlike in apply, because each failure below writes to it
    // directly.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problems->append(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Catches broken JSON, whose document is empty, and also valid JSON with an array at the top.
    if (!document.isObject()) {
        problems->append(QStringLiteral("%1: not a JSON object (%2)").arg(path, error.errorString()));
        return false;
    }
    QString refused;
    // Checked before anything is applied, so a refused file leaves the settings as they were.
    if (!BrokerSettings::checkCredentialsFile(path, document.object(), &refused)) {
        problems->append(QStringLiteral("settings: %1").arg(refused));
        return false;
    }
    apply(document.object(), problems, errors);
    loaded = document.object();
    // True means the file was read and applied, not that every value was accepted; the caller has
    // to look at both lists for that.
    return true;
}

QJsonObject HostSettings::studentUser(int number) const
{
    // Seats count from 1 and the array from 0. With two students listed, seat 2 gets the second
    // entry, while seat 3 gets the generated "student-3" and "Student 3".
    if (number >= 1 && number <= students.size())
        return students.at(number - 1).toObject();
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("student-%1").arg(number)},
        {QStringLiteral("name"), QStringLiteral("Student %1").arg(number)},
    };
}

QJsonObject HostSettings::teacherReply() const
{
    return reply(true, teacher);
}

QJsonObject HostSettings::studentReply(int number) const
{
    return reply(false, studentUser(number));
}

// Teacher and student replies differ only in the user and the host flag; the other fields are
// shared by the whole room.
QJsonObject HostSettings::reply(bool host, const QJsonObject &user) const
{
    return QJsonObject{
        {QLatin1String(Protocol::AppIdKey), appId},
        {QLatin1String(Protocol::ConferenceIdKey), conferenceId},
        {QLatin1String(Protocol::TokenKey), token},
        {QLatin1String(Protocol::ExpireKey), expire},
        {QLatin1String(Protocol::LangKey), lang},
        {QLatin1String(Protocol::EnvKey), env},
        {QLatin1String(Protocol::UserKey), user},
        {QLatin1String(Protocol::HostKey), host},
    };
}
