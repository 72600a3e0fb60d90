/*
 * Turns both of a view's report signals into lines of one list, built by the same static functions
 * that give tests their expected lines, so that content and order are checked by comparing
 * strings.
 */
#ifndef REPORTLOG_H
#define REPORTLOG_H

#include "jsontext.h"
#include "pluginwebview.h"

#include <QJsonArray>
#include <QStringList>

// Everything a view reports, in arrival order, each report as one compact JSON line:
// ["ready",{report}] or ["business","name",{event},"text"].
class ReportLog
{
public:
    // The view is the context of both connections, so they end with it and not with the log: the
    // log has to stay in place while the view can still emit.
    explicit ReportLog(PluginWebView *view)
    {
        QObject::connect(view, &PluginWebView::sig_ready, view, [this](const QJsonObject &report) {
            entries.append(ready(report));
        });
        QObject::connect(view, &PluginWebView::sig_business, view,
                         [this](const QString &name, const QJsonObject &event, const QString &text) {
                             entries.append(business(name, event, text));
                         });
    }

    static QString ready(const QJsonObject &report)
    {
        return jsonText(QJsonArray{QStringLiteral("ready"), report});
    }

    static QString business(const QString &name, const QJsonObject &event, const QString &text)
    {
        return jsonText(QJsonArray{QStringLiteral("business"), name, event, text});
    }

    QStringList entries;
};

#endif // REPORTLOG_H
