/*
 * Turns the failure signals of web views into problem rows of the traffic. The seats announce a
 * window, watch hooks up its view, and both handlers share one lambda that writes the row.
 */
#include "browser/tabwatch.h"

#include "classroom/classroomseats.h"
#include "pluginwebview.h"
#include "traffic/trafficlog.h"

#include <QPointer>

TabWatch::TabWatch(ClassroomSeats *seats, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_seats(seats)
    , m_traffic(traffic)
{
    connect(seats, &ClassroomSeats::windowOpened, this, &TabWatch::watch);
}

void TabWatch::watch(QWidget *window)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    // A window that is no PluginWebView has neither signal, so it stays unwatched.
    if (!view)
        return;
    // Named when it happens: a seat's window keeps its name, a rejoin gets a new window.
    const auto record = [this, window = QPointer<QWidget>(window)](const QString &what, const QString &text) {
        // Once the window is gone the QPointer is null, and the row is still written, under an
        // empty name.
        m_traffic->record(TrafficLog::Crossing::Problem, window ? m_seats->windowName(window) : QString(), what, text);
    };
    connect(view, &PluginWebView::sig_callFailed, this, [record](const QString &call, const QString &reason) {
        record(QStringLiteral("call failed"), call + QLatin1Char(' ') + reason);
    });
    connect(view, &PluginWebView::sig_reportRefused, this,
            [record](const QString &reason) { record(QStringLiteral("report refused"), reason); });
}
