/*
 * Turns an INI file into the four portal bases and a list of extra origins. read() opens the file
 * through SettingsFile::Opened, and every helper answers with an empty value when a key gives
 * nothing usable. A last pass then replaces each empty base by its built-in one, so callers get
 * four usable bases whatever state the file is in. path() and owner() test the same environment
 * variable, and their results belong together as the arguments of read().
 */
#include "portalsettings.h"

#include "logline.h"
#include "portalbase.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace {

// Deployment defaults; MeetConfig.ini beside the host executable overrides each one.
constexpr char DefaultTeacherPreUrl[] = "https://teacher.pre.tamsel.example";
constexpr char DefaultStudentPreUrl[] = "https://student.pre.tamsel.example";
constexpr char DefaultTeacherProUrl[] = "https://teacher.tamsel.example";
constexpr char DefaultStudentProUrl[] = "https://student.tamsel.example";

constexpr char AllowedOriginsKey[] = "Tamsel/AllowedOrigins";
constexpr char SettingsVariable[] = "TAMSEL_MEETCONFIG";

struct BaseKey
{
    const char *key;
    QString PortalSettings::*member;
    const char *fallback;
};

// Both loops of read() walk this table, so a base without a row here is neither read nor given its
// default.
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
    // An absent or empty key falls back silently; only a value that was given and refused is
    // warned about.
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
    // Tabs and runs of spaces become single spaces, so the split yields no empty entries and the
    // numbers in the warnings match what is written.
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

} // namespace

QString PortalSettings::path()
{
    // For hosts that cannot place a file beside their executable, and for the dev host.
    const QString chosen = qEnvironmentVariable(SettingsVariable);
    if (!chosen.isEmpty())
        return chosen;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
}

SettingsFile::Owner PortalSettings::owner()
{
    // Unset and empty count alike, as in path(); if the two disagreed, the file would be checked
    // by the wrong owner's rule.
    return qEnvironmentVariableIsEmpty(SettingsVariable) ? SettingsFile::Owner::Installation
                                                         : SettingsFile::Owner::Environment;
}

PortalSettings PortalSettings::read(const QString &path, SettingsFile::Owner owner)
{
    PortalSettings read;
    // Must outlive the QSettings below: readablePath() may name its open descriptor, which the
    // destructor closes.
    const SettingsFile::Opened file(path, owner);
    if (file.verdict() == SettingsFile::Verdict::Read) {
        auto settings = std::make_unique<QSettings>(file.readablePath(), QSettings::IniFormat);
        // Has to come before the first value is read, or non-ASCII text would be decoded with
        // another codec.
        settings->setIniCodec("UTF-8");
        for (const BaseKey &base : BaseKeys)
            read.*base.member = baseAt(*settings, base.key);
        read.allowedOrigins = originsAt(*settings);
        SettingsFile::readOutcome(path, settings->status() == QSettings::NoError);
    }

    // Also runs when the file is missing or refused, giving all four defaults; allowedOrigins has
    // none and stays empty.
    for (const BaseKey &base : BaseKeys) {
        if ((read.*base.member).isEmpty())
            read.*base.member = QString::fromLatin1(base.fallback);
    }
    return read;
}
