#ifndef TRAFFICMODEL_H
#define TRAFFICMODEL_H

#include "traffic/trafficlog.h"

#include <QAbstractTableModel>

// The traffic log as a table, from the row it was last cleared at, or from the oldest the
// log still keeps.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Crossing, Window, Call, Payload, ColumnCount };
    // The entry's crossing, for filters.
    static constexpr int CrossingRole = Qt::UserRole;

    explicit TrafficModel(TrafficLog *log, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const TrafficLog::Entry &entry(int row) const;
    // Hides every entry so far; the log itself keeps them.
    void clear();

private:
    void beginInsert(int row);
    void endInsert();
    void beginDrop(int count);
    void endDrop();
    // The log's row shown first.
    int shownFrom() const;

    TrafficLog *m_log;
    // The log's row the table was last cleared at.
    int m_first = 0;
    bool m_dropping = false;
    // The insertion under way lands among the cleared rows.
    bool m_insertingCleared = false;
};

#endif // TRAFFICMODEL_H
