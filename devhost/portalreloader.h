#ifndef PORTALRELOADER_H
#define PORTALRELOADER_H

#include "classroom/hotreload.h"

#include <QObject>

class ClassroomSeats;
class PageDriver;
class TrafficLog;

// Hot reload of a served portal: a saved file reloads the windows of the sides whose
// pages loaded it, each as a user's reload, so the plugin catches the page up again.
class PortalReloader : public QObject
{
    Q_OBJECT

public:
    PortalReloader(ClassroomSeats *seats, PageDriver *pages, TrafficLog *traffic, QObject *parent = nullptr);

    // A file of the served folder went to a page of this side ("teacher" or "student").
    void served(const QString &side, const QString &file);

private:
    void reload(const QString &side);

    ClassroomSeats *m_seats;
    PageDriver *m_pages;
    TrafficLog *m_traffic;
    HotReload m_files;
};

#endif // PORTALRELOADER_H
