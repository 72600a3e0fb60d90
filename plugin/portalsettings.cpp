#include "portalsettings.h"

#include "logline.h"
#include "portalbase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <memory>

namespace {

// Deployment defaults; MeetConfig.ini beside the host executable overrides each one.
constexpr char DefaultTeacherPreUrl[] = "https://teacher.pre.tamsel.example";
constexpr char DefaultStudentPreUrl[] = "https://student.pre.tamsel.example";
constexpr char DefaultTeacherProUrl[] = "https://teacher.tamsel.example";
constexpr char DefaultStudentProUrl[] = "https://student.tamsel.example";

constexpr char AllowedOriginsKey[] = "Tamsel/AllowedOrigins";

struct BaseKey
{
    const char *key;
    QString PortalSettings::*member;
    const char *fallback;
};

const BaseKey BaseKeys[] = {
    {"Tamsel/TeacherPreUrl", &PortalSettings::teacherPreUrl, DefaultTeacherPreUrl},
    {"Tamsel/StudentPreUrl", &PortalSettings::studentPreUrl, DefaultStudentPreUrl},
    {"Tamsel/TeacherProUrl", &PortalSettings::teacherProUrl, DefaultTeacherProUrl},
    {"Tamsel/StudentProUrl", &PortalSettings::studentProUrl, DefaultStudentProUrl},
};

// The value as text. An unquoted comma makes QSettings read a list, which is refused
// whole rather than guessed at; a missing key reads as empty.
QString textAt(const QSettings &settings, const char *key)
{
    const QVariant value = settings.value(QLatin1String(key), QVariant());
    if (value.userType() != QMetaType::QStringList)
        return value.toString();
    qCWarning(lcTamselPlugin).nospace()
        << key << " holds an unquoted comma and reads as a list: it is ignored";
    return QString();
}

// Values are never logged: a base may carry what its deployment keeps to itself.
QString baseAt(const QSettings &settings, const char *key)
{
    const QString value = textAt(settings, key);
    if (value.isEmpty())
        return QString();
    const QString base = PortalBase::accepted(value);
    if (base.isEmpty())
        qCWarning(lcTamselPlugin).nospace() << key << " is not an accepted portal base: the built-in one is used";
    return base;
}

QStringList originsAt(const QSettings &settings)
{
    QStringList origins;
    const QString text = textAt(settings, AllowedOriginsKey).simplified();
    if (text.isEmpty())
        return origins;
    const QStringList entries = text.split(QLatin1Char(' '));
    for (int i = 0; i < entries.size(); ++i) {
        const QString origin = PortalBase::origin(entries.at(i));
        if (origin.isEmpty()) {
            qCWarning(lcTamselPlugin).nospace()
                << AllowedOriginsKey << ": entry " << i + 1 << " is not an accepted origin: it is ignored";
        } else if (!origins.contains(origin)) {
            origins.append(origin);
        }
    }
    return origins;
}

// A missing or unreadable file is said once, not on every read: the path last said is
// kept until that file reads fine again. Only the GUI thread reads settings.
void sayFileProblem(const QString &path, QSettings::Status status)
{
    static QString said;
    const QFileInfo file(path);
    const bool missing = !file.exists();
    const bool unreadable = !missing && (!file.isFile() || status != QSettings::NoError);
    if (!missing && !unreadable) {
        if (said == path)
            said.clear();
        return;
    }
    if (said == path)
        return;
    said = path;
    if (missing) {
        qCInfo(lcTamselPlugin).noquote() << "no settings file" << path << "- built-in portal bases in use";
    } else {
        qCWarning(lcTamselPlugin).noquote()
            << "settings file" << path << "cannot be read - built-in values for what it does not give";
    }
}

} // namespace

QString PortalSettings::path()
{
    // For hosts that cannot place a file beside their executable, and for the dev host.
    const QString chosen = qEnvironmentVariable("TAMSEL_MEETCONFIG");
    if (!chosen.isEmpty())
        return chosen;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
}

PortalSettings PortalSettings::read(const QString &path)
{
    PortalSettings read;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setIniCodec("UTF-8");
    for (const BaseKey &base : BaseKeys)
        read.*base.member = baseAt(*settings, base.key);
    read.allowedOrigins = originsAt(*settings);
    sayFileProblem(path, settings->status());

    for (const BaseKey &base : BaseKeys) {
        if ((read.*base.member).isEmpty())
            read.*base.member = QString::fromLatin1(base.fallback);
    }
    return read;
}
