#ifndef PRIVATEFILE_H
#define PRIVATEFILE_H

#include <QFile>
#include <QString>

// Opens a file for writing that only its owner can read, the way the dev host writes
// what may carry a lesson's data: created 0600, or an existing regular file of ours
// emptied and made 0600. A symbolic link at the path is refused, not followed, so a
// link another user planted cannot point the write at a file of theirs or of root's.
namespace PrivateFile {

bool open(QFile *file, const QString &path, QString *problem);

} // namespace PrivateFile

#endif // PRIVATEFILE_H
