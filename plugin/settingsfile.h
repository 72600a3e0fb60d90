#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

// Whether the settings file may be read at all, before anything opens it, and saying
// once what is wrong with it.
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

// Looks at the file without opening it: a FIFO or a device would block the read, or
// never end. A missing file reads as no file; anything but a regular file of at most
// MaxSize bytes, and a file another user could change, is refused with a warning.
Verdict check(const QString &path, Owner owner);

// After a read: says once when QSettings could not read the file.
void readOutcome(const QString &path, bool readable);

} // namespace SettingsFile

#endif // SETTINGSFILE_H
