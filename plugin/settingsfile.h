#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

// Whether the settings file may be read at all, checked on the file as it was opened,
// and saying once what is wrong with it.
namespace SettingsFile {

// Larger files are not read: a settings file holds a few lines.
constexpr qint64 MaxSize = 1024 * 1024;

enum class Owner {
    // MeetConfig.ini beside the host's executable: the host's installation decides who
    // may change it, so it is read whoever can write it.
    Installation,
    // The file TAMSEL_MEETCONFIG names: read only when no user but the process's own (or
    // root) can change it, since it decides where every window's token goes.
    Environment,
};

enum class Verdict { Read, Missing, Refused };

// The settings file, opened once and checked as it was opened: on POSIX systems it is
// opened without following a symbolic link and without waiting (a FIFO or a device would
// block the read, or never end), and the open file is what is checked and what is read,
// so that a file swapped in under the path after the check is never read. A missing file
// reads as no file; anything but a regular file of at most MaxSize bytes, and a file
// another user could change, is refused with a warning. Closed when it goes.
class Opened
{
public:
    Opened(const QString &path, Owner owner);
    ~Opened();
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;

    Verdict verdict() const { return m_verdict; }
    // Where QSettings reads the checked file: on POSIX systems the open descriptor's own
    // name (/proc/self/fd/N, /dev/fd/N), the same file whatever the path names by now.
    QString readablePath() const { return m_readable; }

private:
    Verdict m_verdict = Verdict::Refused;
    QString m_readable;
    int m_descriptor = -1;
};

// After a read: says once when QSettings could not read the file.
void readOutcome(const QString &path, bool readable);

} // namespace SettingsFile

#endif // SETTINGSFILE_H
