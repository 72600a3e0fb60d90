#ifndef LATENCYPAGE_H
#define LATENCYPAGE_H

#include <QString>
#include <QUrl>
#include <QUrlQuery>

// One of this program's pages, told how many untimed and timed events to make.
inline QUrl latencyPage(const QString &name, int warmup, int events)
{
    QUrl url(QStringLiteral("qrc:/latency/") + name);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("warmup"), QString::number(warmup));
    query.addQueryItem(QStringLiteral("events"), QString::number(events));
    url.setQuery(query);
    return url;
}

#endif // LATENCYPAGE_H
