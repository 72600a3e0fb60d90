#ifndef NEARESTNAME_H
#define NEARESTNAME_H

#include <QString>
#include <QStringList>

// What a misspelt name was probably meant to be.
namespace NearestName {

// The edits (insertions, deletions, substitutions) that turn one text into the other.
int distance(const QString &a, const QString &b);
// The candidate closest to name, when it is close enough to be a slip of the keyboard;
// an empty string when none is.
QString among(const QString &name, const QStringList &candidates);
// " (did you mean \"…\"?)", or nothing.
QString hint(const QString &name, const QStringList &candidates);

} // namespace NearestName

#endif // NEARESTNAME_H
