/*
 * Finds the known name closest to a typed one by edit distance, ignoring case, and words it as a
 * suggestion.
 */
#include "classroom/nearestname.h"

#include <QVector>

#include <algorithm>

namespace NearestName {

// Levenshtein distance kept in a single row: while row i is filled, entries from j on still hold
// the costs for the first i - 1 characters of a, and diagonal saves the old entry to the left
// before it was overwritten.
int distance(const QString &a, const QString &b)
{
    QVector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            const int substitution = diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

QString among(const QString &name, const QStringList &candidates)
{
    // A third of the name, at least two: "recvDta" finds "recvData", "x" finds nothing.
    const int most = std::max(2, int(name.size()) / 3);
    QString best;
    int bestDistance = most + 1;
    for (const QString &candidate : candidates) {
        const int d = distance(name.toLower(), candidate.toLower());
        // The limit starts one too high, so this strict test admits a distance of exactly most and
        // keeps the first of equals. A candidate identical to name is skipped, but "recvdata"
        // still finds "recvData" at distance 0.
        if (d < bestDistance && candidate != name) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

QString hint(const QString &name, const QStringList &candidates)
{
    const QString nearest = among(name, candidates);
    return nearest.isEmpty() ? QString() : QStringLiteral(" (did you mean \"%1\"?)").arg(nearest);
}

} // namespace NearestName
