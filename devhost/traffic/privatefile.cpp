#include "traffic/privatefile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString failure(const QString &path, const char *what)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(what));
}

// Empties and narrows the file the descriptor names when it is a regular file of ours.
bool takeOver(int fd, const QString &path, QString *problem)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *problem = failure(path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *problem = failure(path, "not a regular file");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *problem = failure(path, "belongs to another user");
        return false;
    }
    // Only now that it is known to be ours is it emptied.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0) {
        *problem = failure(path, std::strerror(errno));
        return false;
    }
    // Non-blocking only kept a FIFO from holding the open up.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *problem = failure(path, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool PrivateFile::open(QFile *file, const QString &path, QString *problem)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        *problem = failure(path, errno == ELOOP ? "a symbolic link; give the path of the file itself"
                                                : std::strerror(errno));
        return false;
    }
    if (!takeOver(fd, path, problem)) {
        ::close(fd);
        return false;
    }
    file->setFileName(path);
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        *problem = QStringLiteral("%1: %2").arg(path, file->errorString());
        ::close(fd);
        return false;
    }
    return true;
}
