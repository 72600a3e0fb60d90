#ifndef TRAFFICFILTER_H
#define TRAFFICFILTER_H

#include <QSortFilterProxyModel>

// Which rows of the traffic table are shown: by window, crossing and call (each exact,
// empty for any), and a free text found anywhere in the row, in any case.
class TrafficFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setWindow(const QString &window);
    void setCrossing(int crossing); // -1 for any
    void setCall(const QString &call);
    void setText(const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_window;
    int m_crossing = -1;
    QString m_call;
    QString m_text;
};

#endif // TRAFFICFILTER_H
