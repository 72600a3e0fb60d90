#ifndef PAGEORIGIN_H
#define PAGEORIGIN_H

#include <QString>

class QUrl;

// The origin of an address as the view compares it: scheme, host and port, with the
// scheme's default port filled in. Local files (file:, qrc:) share one origin per scheme.
// Addresses without an origin of their own (data:, about:, blob:, invalid) give an empty
// string, which equals nothing.
QString pageOrigin(const QUrl &url);

bool isSameOrigin(const QUrl &a, const QUrl &b);

#endif // PAGEORIGIN_H
