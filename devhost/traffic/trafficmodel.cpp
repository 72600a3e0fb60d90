/*
 * Turns the log's row numbers into table rows by subtracting shownFrom, and copies no entries:
 * data reads them from the log when a view asks. The log's signals come in pairs around a change,
 * and each pair drives a begin and an end call of the Qt model, so the first has to arrive while
 * the list is still unchanged. m_insertingCleared and m_dropping carry what the first slot decided
 * to the second, for changes among rows the table does not show.
 */
#include "traffic/trafficmodel.h"

#include <QColor>

namespace {

QColor crossingColor(TrafficLog::Crossing crossing)
{
    switch (crossing) {
    case TrafficLog::Crossing::HostToPlugin:
        return QColor(0x2f, 0x6f, 0xde);
    case TrafficLog::Crossing::PluginToHost:
        return QColor(0x8e, 0x44, 0xad);
    case TrafficLog::Crossing::PluginToPage:
        return QColor(0x1f, 0x9d, 0x6b);
    case TrafficLog::Crossing::PageToPlugin:
        return QColor(0xc0, 0x6c, 0x00);
    case TrafficLog::Crossing::Client:
        return QColor(0x70, 0x70, 0x70);
    case TrafficLog::Crossing::Problem:
        return QColor(0xc0, 0x1f, 0x1f);
    }
    return QColor();
}

// A payload is one line in the table, cut at its first line's end; the detail pane
// shows it whole.
constexpr int ShownPayload = 400;

QString listed(const QString &text)
{
    // With "ab\ncd" the line end is at 2 and "ab…" is listed; 400 characters without a line end
    // stay whole, and 401 are cut.
    const int lineEnd = text.indexOf(QLatin1Char('\n'));
    const int shown = lineEnd >= 0 ? qMin(lineEnd, ShownPayload) : ShownPayload;
    return text.size() > shown ? text.left(shown) + QStringLiteral("…") : text;
}

} // namespace

TrafficModel::TrafficModel(TrafficLog *log, QObject *parent)
    : QAbstractTableModel(parent)
    , m_log(log)
{
    connect(log, &TrafficLog::aboutToInsert, this, &TrafficModel::beginInsert);
    connect(log, &TrafficLog::inserted, this, &TrafficModel::endInsert);
    connect(log, &TrafficLog::aboutToDrop, this, &TrafficModel::beginDrop);
    connect(log, &TrafficLog::droppedOldest, this, &TrafficModel::endDrop);
}

int TrafficModel::shownFrom() const
{
    return qMax(m_first, m_log->firstRow());
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_log->endRow() - shownFrom();
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const TrafficLog::Entry &TrafficModel::entry(int row) const
{
    // The row must be below rowCount. The reference points into the log's list, so it is for use
    // before the log changes again.
    return m_log->at(shownFrom() + row);
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TrafficLog::Entry &shown = entry(index.row());
    if (role == CrossingRole)
        return int(shown.crossing);
    // Crossing is this model's column here, not the log's enum of that name.
    if (role == Qt::ForegroundRole && index.column() == Crossing)
        return crossingColor(shown.crossing);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case Time:
        return TrafficLog::timeText(shown.msecs);
    case Crossing:
        return TrafficLog::crossingName(shown.crossing);
    case Window:
        return shown.window;
    case Call:
        return shown.name;
    case Payload:
        return listed(shown.text);
    default:
        return QVariant();
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case Time:
        return tr("Time");
    case Crossing:
        return tr("Crossing");
    case Window:
        return tr("Window");
    case Call:
        return tr("Call");
    case Payload:
        return tr("Payload");
    default:
        return QVariant();
    }
}

void TrafficModel::clear()
{
    beginResetModel();
    // A row held earlier at this very number is not below it, and so still shows once it is
    // filled.
    m_first = m_log->endRow();
    endResetModel();
}

void TrafficModel::beginInsert(int row)
{
    // A page report lands ahead of its consequences; one that lands before the cleared
    // rows stays cleared with them.
    m_insertingCleared = row < m_first;
    if (!m_insertingCleared)
        beginInsertRows(QModelIndex(), row - shownFrom(), row - shownFrom());
}

void TrafficModel::endInsert()
{
    // After a clear at 10, a report put in at 8 pushes the first shown row to 11, and m_first
    // follows it.
    if (m_insertingCleared)
        ++m_first;
    else
        endInsertRows();
    m_insertingCleared = false;
}

void TrafficModel::beginDrop(int count)
{
    // The oldest rows go; those cleared before are not in the table.
    const int shownDropped = m_log->firstRow() + count - shownFrom();
    // With the log's first row 0, a clear at 3 and a count of 5, 0 + 5 - 3 = 2 table rows go;
    // after a clear at 8 the result is -3 and the table stays as it is.
    m_dropping = shownDropped > 0;
    if (m_dropping)
        beginRemoveRows(QModelIndex(), 0, shownDropped - 1);
}

void TrafficModel::endDrop()
{
    if (m_dropping)
        endRemoveRows();
    m_dropping = false;
}
