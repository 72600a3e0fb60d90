#include "settingsfile.h"

#include "logline.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace SettingsFile {

namespace {

// Each problem is said once, not on every init: what was said last for a path is kept
// until that file reads fine again. Only the GUI thread reads settings.
struct Said
{
    QString path;
    QString message;
};

Said &said()
{
    static Said last;
    return last;
}

void sayOnce(QtMsgType type, const QString &path, const QString &message)
{
    Said &last = said();
    if (last.path == path && last.message == message)
        return;
    last = Said{path, message};
    if (type == QtInfoMsg)
        qCInfo(lcTamselPlugin).noquote() << message;
    else
        qCWarning(lcTamselPlugin).noquote() << message;
}

void fine(const QString &path)
{
    if (said().path == path)
        said() = Said();
}

QString refusal(const QString &path, const char *reason)
{
    return QStringLiteral("settings file %1 %2 - built-in portal bases in use").arg(path, QLatin1String(reason));
}

// Permission bits and owners mean what they say on POSIX systems only; on Windows the
// file's access list decides, which Qt does not read by default.
#ifdef Q_OS_UNIX
const char *untrusted(const QFileInfo &file, Owner owner)
{
    if (owner == Owner::Installation)
        return nullptr;
    if (file.permissions() & (QFile::WriteGroup | QFile::WriteOther))
        return "can be written by its group or by every user";
    const uint fileOwner = file.ownerId();
    if (fileOwner != uint(::geteuid()) && fileOwner != 0)
        return "belongs to another user";
    return nullptr;
}

// Said once for the process: the installation's file is the host's to fix.
void warnIfEveryoneWrites(const QFileInfo &file, Owner owner, const QString &path)
{
    static QString warned;
    if (owner != Owner::Installation || !(file.permissions() & QFile::WriteOther) || warned == path)
        return;
    warned = path;
    qCWarning(lcTamselPlugin).noquote()
        << QStringLiteral("settings file %1 can be written by every user: it is read all the same, as part of "
                          "the host's installation")
               .arg(path);
}
#else
const char *untrusted(const QFileInfo &, Owner)
{
    return nullptr;
}

void warnIfEveryoneWrites(const QFileInfo &, Owner, const QString &) {}
#endif

} // namespace

Verdict check(const QString &path, Owner owner)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        sayOnce(QtInfoMsg, path, QStringLiteral("no settings file %1 - built-in portal bases in use").arg(path));
        return Verdict::Missing;
    }
    const char *reason = nullptr;
    if (!file.isFile())
        reason = "is not a regular file";
    else if (file.size() > MaxSize)
        reason = "is larger than 1 MiB";
    else
        reason = untrusted(file, owner);
    if (reason) {
        sayOnce(QtWarningMsg, path, refusal(path, reason));
        return Verdict::Refused;
    }
    warnIfEveryoneWrites(file, owner, path);
    return Verdict::Read;
}

void readOutcome(const QString &path, bool readable)
{
    if (readable)
        fine(path);
    else
        sayOnce(QtWarningMsg, path,
                QStringLiteral("settings file %1 cannot be read - built-in values for what it does not give")
                    .arg(path));
}

} // namespace SettingsFile
