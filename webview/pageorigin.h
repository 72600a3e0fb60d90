#ifndef PAGEORIGIN_H
#define PAGEORIGIN_H

#include <QString>
#include <QStringList>

class QObject;
class QUrl;

// The origin of an address as the view compares it: scheme, host and port, with the
// scheme's default port filled in. Local files (file:, qrc:) share one origin per scheme.
// Addresses without an origin of their own (data:, about:, blob:, invalid) give an empty
// string, which equals nothing.
QString pageOrigin(const QUrl &url);

bool isSameOrigin(const QUrl &a, const QUrl &b);

// The other origins a portal may move between, from the view's property of them, set
// before setUrl: one space-separated text or a list of them.
QStringList allowedOrigins(const QObject *view);

#endif // PAGEORIGIN_H
