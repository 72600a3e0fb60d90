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
QByteArray mimeType(const QString &resource);
bool isStudentPage(const QString &resource);

} // namespace PortalFiles

#endif // PORTALFILES_H
