#ifndef SETTINGSFIXTURE_H
#define SETTINGSFIXTURE_H

#include "portalbases.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

constexpr char SettingsVariable[] = "TAMSEL_MEETCONFIG";

// A settings file of the test's own, in a folder of its own, that TAMSEL_MEETCONFIG names
// while the fixture lives. The file is not there until written.
class SettingsFixture
{
public:
    SettingsFixture()
        : file(folder.filePath(QStringLiteral("MeetConfig.ini")))
    {
        qputenv(SettingsVariable, file.toLocal8Bit());
    }
    ~SettingsFixture() { qunsetenv(SettingsVariable); }

    // Writes the file whole; false when it cannot.
    static bool write(const QString &path, const QByteArray &text)
    {
        QFile settings(path);
        return settings.open(QIODevice::WriteOnly) && settings.write(text) == text.size();
    }

    QTemporaryDir folder;
    const QString file;
};

// The four bases with the production teacher base replaced.
inline QStringList withTeacherPro(const QString &base)
{
    return {TeacherPre, StudentPre, base, StudentPro};
}

#endif // SETTINGSFIXTURE_H
