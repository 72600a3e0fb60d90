/*
 * Turns a changed portal file into page reloads: served() tells m_files which side loaded which
 * file, and its changed signal brings the side back to reload(). That takes the teacher's window
 * or, for any other side, the students' windows.
 */
#include "portalreloader.h"

#include "classroom/classroomseats.h"
#include "lesson/pagedriver.h"
#include "traffic/trafficlog.h"

PortalReloader::PortalReloader(ClassroomSeats *seats, PageDriver *pages, TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_seats(seats)
    , m_pages(pages)
    , m_traffic(traffic)
{
    connect(&m_files, &HotReload::changed, this, &PortalReloader::reload);
}

void PortalReloader::served(const QString &side, const QString &file)
{
    m_files.served(side, file);
}

void PortalReloader::reload(const QString &side)
{
    QVector<QWidget *> windows;
    if (side == QLatin1String("teacher"))
        windows.append(m_seats->teacherWindow());
    else
        windows = m_seats->studentWindows();
    for (QWidget *window : qAsConst(windows)) {
        if (!window)
            continue;
        // Recorded before the reload, so that in the log the cause precedes its effects.
        m_traffic->record(TrafficLog::Crossing::Client, m_seats->windowName(window), QStringLiteral("reload"),
                          QStringLiteral("a file of the served portal changed"));
        m_traffic->mark();
        m_pages->reload(window);
    }
}
