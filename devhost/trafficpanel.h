#ifndef TRAFFICPANEL_H
#define TRAFFICPANEL_H

#include "trafficlog.h"

#include <QTreeWidget>

// Lists every crossing of the traffic log as it is recorded, one row each.
class TrafficPanel : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TrafficPanel(TrafficLog *log, QWidget *parent = nullptr);

private:
    void insert(int row, const TrafficLog::Entry &entry);
};

#endif // TRAFFICPANEL_H
