#include "settingsfile.h"

#include "logline.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
const char *untrusted(const struct stat &file, Owner owner)
{
    if (owner == Owner::Installation)
        return nullptr;
    if (file.st_mode & (S_IWGRP | S_IWOTH))
        return "can be written by its group or by every user";
    if (file.st_uid != ::geteuid() && file.st_uid != 0)
        return "belongs to another user";
    return nullptr;
}

// Said once for the process: the installation's file is the host's to fix.
void warnIfEveryoneWrites(const struct stat &file, Owner owner, const QString &path)
{
    static QString warned;
    if (owner != Owner::Installation || !(file.st_mode & S_IWOTH) || warned == path)
        return;
    warned = path;
    qCWarning(lcTamselPlugin).noquote()
        << QStringLiteral("settings file %1 can be written by every user: it is read all the same, as part of "
                          "the host's installation")
               .arg(path);
}

// The name under which the open file itself is opened again: not the path, which may
// name another file by now.
QString descriptorPath(int descriptor)
{
#ifdef Q_OS_LINUX
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor);
#else
    return QStringLiteral("/dev/fd/%1").arg(descriptor);
#endif
}

const char *openFailure(int error)
{
    // O_NOFOLLOW refuses a link at the last component with ELOOP (EMLINK on some BSDs).
    if (error == ELOOP || error == EMLINK)
        return "is a symbolic link";
    return "cannot be opened";
}
#endif

} // namespace

#ifdef Q_OS_UNIX
Opened::Opened(const QString &path, Owner owner)
{
    const QByteArray name = QFile::encodeName(path);
    m_descriptor = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_descriptor < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            sayOnce(QtInfoMsg, path, QStringLiteral("no settings file %1 - built-in portal bases in use").arg(path));
            m_verdict = Verdict::Missing;
        } else {
            sayOnce(QtWarningMsg, path, refusal(path, openFailure(error)));
        }
        return;
    }
    struct stat file;
    const char *reason = nullptr;
    if (::fstat(m_descriptor, &file) != 0)
        reason = "cannot be opened";
    else if (!S_ISREG(file.st_mode))
        reason = "is not a regular file";
    else if (file.st_size > MaxSize)
        reason = "is larger than 1 MiB";
    else
        reason = untrusted(file, owner);
    if (reason) {
        sayOnce(QtWarningMsg, path, refusal(path, reason));
        return;
    }
    warnIfEveryoneWrites(file, owner, path);
    m_readable = descriptorPath(m_descriptor);
    m_verdict = Verdict::Read;
}

Opened::~Opened()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
#else
// Without POSIX descriptors the file is looked at by its path, then read by it.
Opened::Opened(const QString &path, Owner)
{
    const QFileInfo file(path);
    if (!file.exists()) {
        sayOnce(QtInfoMsg, path, QStringLiteral("no settings file %1 - built-in portal bases in use").arg(path));
        m_verdict = Verdict::Missing;
        return;
    }
    const char *reason = nullptr;
    if (!file.isFile())
        reason = "is not a regular file";
    else if (file.size() > MaxSize)
        reason = "is larger than 1 MiB";
    if (reason) {
        sayOnce(QtWarningMsg, path, refusal(path, reason));
        return;
    }
    m_readable = path;
    m_verdict = Verdict::Read;
}

Opened::~Opened() = default;
#endif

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
