#include "portalsettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

namespace {

// Deployment defaults; MeetConfig.ini beside the host executable overrides each one.
constexpr char DefaultTeacherPreUrl[] = "https://teacher.pre.tamsel.example";
constexpr char DefaultStudentPreUrl[] = "https://student.pre.tamsel.example";
constexpr char DefaultTeacherProUrl[] = "https://teacher.tamsel.example";
constexpr char DefaultStudentProUrl[] = "https://student.tamsel.example";

void applyDefault(QString &value, const char *fallback)
{
    if (value.isEmpty())
        value = QString::fromLatin1(fallback);
}

} // namespace

QString PortalSettings::path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
}

PortalSettings PortalSettings::read(const QString &path)
{
    PortalSettings read;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    read.teacherPreUrl = settings->value(QStringLiteral("Tamsel/TeacherPreUrl"), QVariant()).toString();
    read.studentPreUrl = settings->value(QStringLiteral("Tamsel/StudentPreUrl"), QVariant()).toString();
    read.teacherProUrl = settings->value(QStringLiteral("Tamsel/TeacherProUrl"), QVariant()).toString();
    read.studentProUrl = settings->value(QStringLiteral("Tamsel/StudentProUrl"), QVariant()).toString();

    applyDefault(read.teacherPreUrl, DefaultTeacherPreUrl);
    applyDefault(read.studentPreUrl, DefaultStudentPreUrl);
    applyDefault(read.teacherProUrl, DefaultTeacherProUrl);
    applyDefault(read.studentProUrl, DefaultStudentProUrl);
    return read;
}
