#ifndef TRAFFICPANEL_H
#define TRAFFICPANEL_H

#include "traffic/trafficlog.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeView;
class TrafficFilter;
class TrafficModel;

// The traffic inspector: every crossing as a row, filtered by window, crossing, call and
// free text, and the selected row's payload whole, pretty-printed, to read and copy.
class TrafficPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TrafficPanel(TrafficLog *log, QWidget *parent = nullptr);

    // Selects the newest shown row of this window and call (either empty for any) and
    // opens its payload; false when no row matches.
    bool selectLatest(const QString &window, const QString &call);
    // The payload of the selected row as the detail pane shows it; empty with none.
    QString detailText() const;
    QTreeView *view() const { return m_view; }
    // The panel's height that shows this many rows of the list below its filter bar.
    int heightForRows(int rows) const;
    TrafficFilter *filter() const { return m_filter; }

    // The detail pane shows this much of a payload, which it wraps; Copy takes it whole.
    // A longer payload would hold the window up while the pane lays it out.
    static constexpr int ShownDetail = 100000;

    // Indented JSON when the text is a JSON object or array, or is words and then one;
    // else the text itself. A text longer than ShownDetail is left as it is: reading it
    // as JSON would hold the window up as well.
    static QString pretty(const QString &text);

private:
    void noteEntry(const TrafficLog::Entry &entry);
    void showSelected();
    void copyPayload();
    void clear();

    TrafficModel *m_model;
    TrafficFilter *m_filter;
    QTreeView *m_view;
    QHBoxLayout *m_bar;
    QComboBox *m_window;
    QComboBox *m_crossing;
    QComboBox *m_call;
    QLineEdit *m_text;
    QLabel *m_detailTitle;
    QPlainTextEdit *m_detail;
};

#endif // TRAFFICPANEL_H
