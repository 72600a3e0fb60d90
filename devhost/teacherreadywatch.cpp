/*
 * Compares each lesson code the teacher's page reports with the one before it and logs the reports
 * that disturb a lesson. Two connections share one record per watched window: a load start clears
 * its document flag, and a report reads the record first and then updates it.
 */
#include "teacherreadywatch.h"

#include "enginepagedriver.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QJsonObject>
#include <QWebEnginePage>

#include <memory>

TeacherReadyWatch::TeacherReadyWatch(TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
{
}

void TeacherReadyWatch::watch(QWidget *window, const QString &name)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    QWebEnginePage *page = EnginePageDriver::pageOf(window);
    if (!view || !page || name != QLatin1String("teacher"))
        return;
    struct Reports
    {
        // The code the window's lesson runs under, and whether this document gave it.
        QString code;
        bool thisDocument = false;
    };
    // Both lambdas hold the record, so it lives as long as either connection.
    auto reports = std::make_shared<Reports>();
    // Only the flag is cleared; the code stays, to be compared with what the next document
    // reports.
    connect(page, &QWebEnginePage::loadStarted, this, [reports] { reports->thisDocument = false; });
    connect(view, &PluginWebView::sig_ready, this, [this, reports, name](const QJsonObject &report) {
        const QJsonValue code = report.value(QLatin1String(Protocol::LessonCodeKey));
        // One the plugin refuses starts nothing: its own row says why.
        if (!code.isString())
            return;
        // Checked before the code, so a second report in one document counts as a restart even
        // with another code. Reports "A", "A", then a load and "B" give one restart row and one
        // changed-code row.
        if (reports->thisDocument) {
            m_traffic->record(TrafficLog::Crossing::Problem, name, QStringLiteral("lesson restarted"),
                              QStringLiteral("a second tamsel.ready in one document (lesson code \"%1\"): the lesson "
                                             "starts again, and every student's page with it, what it showed lost")
                                  .arg(code.toString()));
        } else if (!reports->code.isNull() && code.toString() != reports->code) {
            m_traffic->record(TrafficLog::Crossing::Problem, name, QStringLiteral("lesson code changed"),
                              QStringLiteral("the reloaded page reported lesson code \"%1\", where the lesson had \"%2\": "
                                             "its students' answers find no question; keep the code across a reload")
                                  .arg(code.toString(), reports->code));
        }
        // Stored after a mismatch too: the next report is measured against the newest code.
        reports->code = code.toString();
        reports->thisDocument = true;
    });
}
