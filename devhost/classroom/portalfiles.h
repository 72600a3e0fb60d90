#ifndef PORTALFILES_H
#define PORTALFILES_H

#include <QString>

class QUrl;

// The bundled demo portal: which of its files answers an address.
namespace PortalFiles {

constexpr char Scheme[] = "tamsel";

// The Qt resource that answers url, or an empty string. The teacher portal is the
// host "teacher"; the student portal, "student", answers every /quick-join/ path
// with its one page. Both serve the shared scripts and style sheet.
QString resourceFor(const QUrl &url);
// The file of a served portal folder that answers url, or an empty string. root is the
// folder's canonical path. The same addresses as the demo portal's: teacher.html at the
// teacher's base, student.html at every /quick-join/ path, any other file of the folder
// by its path from either host. Nothing outside the folder is served, through ".." or
// a link alike.
QString servedFileFor(const QUrl &url, const QString &root);
QByteArray mimeType(const QString &resource);
bool isStudentPage(const QString &resource);

} // namespace PortalFiles

#endif // PORTALFILES_H
