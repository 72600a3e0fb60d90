/*
 * Lays out the traffic list with its filter bar and detail pane: the log feeds m_model, m_filter
 * narrows it, and m_view lists what passes. Choices in the bar go to m_filter, while a change of
 * the current row goes to showSelected, which fills the pane. An index from the view belongs to
 * the filter and has to go through mapToSource before m_model can use its row. noteEntry supplies
 * the window and call boxes with names, from the entries already in the log and then from each new
 * one.
 */
#include "traffic/trafficpanel.h"

#include "traffic/trafficfilter.h"
#include "traffic/trafficmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Adds text to a combo box of names once, keeping "any" first and the rest sorted.
void offer(QComboBox *box, const QString &text)
{
    if (text.isEmpty() || box->findData(text) >= 0)
        return;
    // With "host" at 1 and "student 2" at 2, "student 1" goes in at 2.
    int at = 1;
    while (at < box->count() && box->itemText(at) < text)
        ++at;
    box->insertItem(at, text, text);
}

} // namespace

TrafficPanel::TrafficPanel(TrafficLog *log, QWidget *parent)
    : QWidget(parent)
    , m_model(new TrafficModel(log, this))
    , m_filter(new TrafficFilter(this))
    , m_view(new QTreeView)
    , m_bar(new QHBoxLayout)
    , m_window(new QComboBox)
    , m_crossing(new QComboBox)
    , m_call(new QComboBox)
    , m_text(new QLineEdit)
    , m_detailTitle(new QLabel)
    , m_detail(new QPlainTextEdit)
{
    m_filter->setSourceModel(m_model);
    // Has to come before the column widths and the selection connection below: the header has
    // sections to size only once there are columns, and setModel gives the view a new selection
    // model.
    m_view->setModel(m_filter);
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = m_view->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    const QFontMetrics metrics = fontMetrics();
    m_view->setColumnWidth(TrafficModel::Time, metrics.horizontalAdvance(QStringLiteral("000.000")) + 16);
    m_view->setColumnWidth(TrafficModel::Crossing, metrics.horizontalAdvance(QStringLiteral("plugin → page")) + 16);
    m_view->setColumnWidth(TrafficModel::Window, metrics.horizontalAdvance(QStringLiteral("student 88")) + 16);
    m_view->setColumnWidth(TrafficModel::Call, metrics.horizontalAdvance(QStringLiteral("business onSomethingChanged")) + 16);

    // An empty string and -1 are what the filter takes for any, so these first entries are passed
    // on like the others.
    m_window->addItem(tr("Any window"), QString());
    m_call->addItem(tr("Any call"), QString());
    m_crossing->addItem(tr("Any crossing"), -1);
    for (TrafficLog::Crossing crossing : TrafficLog::crossings())
        m_crossing->addItem(TrafficLog::crossingName(crossing), int(crossing));
    m_text->setPlaceholderText(tr("Find in any column"));
    m_text->setClearButtonEnabled(true);
    auto *clearButton = new QPushButton(tr("Clear"));
    clearButton->setToolTip(tr("Hide every row so far; a recording keeps them"));

    m_bar->setContentsMargins(0, 0, 0, 0);
    m_bar->addWidget(m_window);
    m_bar->addWidget(m_crossing);
    m_bar->addWidget(m_call);
    m_bar->addWidget(m_text, 1);
    m_bar->addWidget(clearButton);

    m_detail->setReadOnly(true);
    m_detail->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_detail->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto *copyButton = new QPushButton(tr("Copy"));
    copyButton->setToolTip(tr("Copy the payload"));
    auto *detailBar = new QHBoxLayout;
    detailBar->setContentsMargins(0, 0, 0, 0);
    detailBar->addWidget(m_detailTitle, 1);
    detailBar->addWidget(copyButton);
    auto *detailPane = new QWidget;
    auto *detailLayout = new QVBoxLayout(detailPane);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addLayout(detailBar);
    detailLayout->addWidget(m_detail);

    auto *split = new QSplitter(Qt::Horizontal);
    split->addWidget(m_view);
    split->addWidget(detailPane);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_bar);
    layout->addWidget(split, 1);

    // Connected after the boxes got their first entries, so that filling them does not reach the
    // filter. The item's data goes over rather than its shown text, which for the first entry is
    // translated.
    connect(m_window, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { m_filter->setWindow(m_window->currentData().toString()); });
    connect(m_crossing, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { m_filter->setCrossing(m_crossing->currentData().toInt()); });
    connect(m_call, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { m_filter->setCall(m_call->currentData().toString()); });
    connect(m_text, &QLineEdit::textChanged, m_filter, &TrafficFilter::setText);
    connect(clearButton, &QPushButton::clicked, this, &TrafficPanel::clear);
    connect(copyButton, &QPushButton::clicked, this, &TrafficPanel::copyPayload);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TrafficPanel::showSelected);

    // Entries recorded before the panel existed send it no signal, so their names are collected
    // here.
    for (const TrafficLog::Entry &entry : log->entries())
        noteEntry(entry);
    // The model connected to this signal earlier, in its own constructor, and Qt runs slots in the
    // order of connection, so the table has the new row before this runs.
    connect(log, &TrafficLog::inserted, this, [this](int, const TrafficLog::Entry &entry) {
        noteEntry(entry);
        // Follows the newest rows unless the reader has scrolled away from them.
        QScrollBar *bar = m_view->verticalScrollBar();
        if (bar->value() == bar->maximum())
            m_view->scrollToBottom();
    });
    showSelected();
}

void TrafficPanel::noteEntry(const TrafficLog::Entry &entry)
{
    // Names are only added: one stays a choice after a clear, or after its last row was dropped
    // from the log.
    offer(m_window, entry.window);
    offer(m_call, entry.name);
}

bool TrafficPanel::selectLatest(const QString &window, const QString &call)
{
    // Goes from the last row up, since the newest crossings come last and nothing in the panel
    // sorts the filter.
    for (int row = m_filter->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = m_filter->index(row, 0);
        const TrafficLog::Entry &entry = m_model->entry(m_filter->mapToSource(index).row());
        if ((window.isEmpty() || entry.window == window) && (call.isEmpty() || entry.name == call)) {
            // Making another row current is also what fills the detail pane, by way of
            // currentRowChanged.
            m_view->setCurrentIndex(index);
            m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
            return true;
        }
    }
    return false;
}

int TrafficPanel::heightForRows(int rows) const
{
    // A row as a view like the list sizes one, so that this holds before the first row
    // arrives. The arrow of a crossing may come from a taller font.
    QStandardItemModel sample(1, 1);
    sample.setData(sample.index(0, 0), TrafficLog::crossingName(TrafficLog::Crossing::PluginToPage));
    QTreeView probe;
    probe.setFont(m_view->font());
    probe.setRootIsDecorated(false);
    probe.setUniformRowHeights(true);
    probe.setModel(&sample);
    // Adds up the bar, the gap below it, the header, the rows and the frame's two edges; the
    // panel's own margins are zero. Ten rows of 20 pixels bring 200 of it.
    return m_bar->sizeHint().height() + layout()->spacing() + m_view->header()->sizeHint().height()
           + rows * probe.sizeHintForRow(0) + 2 * m_view->frameWidth();
}

QString TrafficPanel::detailText() const
{
    return m_detail->toPlainText();
}

QString TrafficPanel::pretty(const QString &text)
{
    if (text.size() > ShownDetail)
        return text;
    const auto indented = [](const QString &json, QString *out) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || document.isNull())
            return false;
        *out = QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed();
        return true;
    };
    QString out;
    if (indented(text, &out))
        return out;
    // A held delivery names its call and hold ahead of the payload: they get a line of their own.
    static const QRegularExpression start(QStringLiteral(" [{\\[]"));
    const QRegularExpressionMatch match = start.match(text);
    // A text such as onChange 3 {"a":1} is split at the space before the brace, into "onChange 3"
    // and the indented object. Only the first such space is tried, so a [b] {"c":1} comes back
    // unchanged.
    if (match.hasMatch() && indented(text.mid(match.capturedStart() + 1), &out))
        return text.left(match.capturedStart()) + QLatin1Char('\n') + out;
    return text;
}

void TrafficPanel::showSelected()
{
    const QModelIndex index = m_filter->mapToSource(m_view->currentIndex());
    if (!index.isValid()) {
        m_detailTitle->setText(tr("Select a row to see its payload whole."));
        m_detail->clear();
        return;
    }
    const TrafficLog::Entry &entry = m_model->entry(index.row());
    m_detailTitle->setText(QStringLiteral("%1  %2  [%3]  %4")
                               .arg(TrafficLog::timeText(entry.msecs), TrafficLog::crossingName(entry.crossing),
                                    entry.window, entry.name));
    const QString text = pretty(entry.text);
    // Indenting can take a text past the bound that pretty checked: 90,000 characters that grow to
    // 130,000 show the first 100,000 and a note of 30,000 more.
    if (text.size() <= ShownDetail) {
        m_detail->setPlainText(text);
        return;
    }
    // arg applies to the note alone, so a %1 in the payload stays as it is.
    m_detail->setPlainText(text.left(ShownDetail)
                           + tr("\n… (%1 more characters: Copy takes the payload whole)").arg(text.size() - ShownDetail));
}

void TrafficPanel::copyPayload()
{
    // Reads the entry again rather than the pane, whose text may be cut; with no row selected the
    // clipboard keeps what it has.
    const QModelIndex index = m_filter->mapToSource(m_view->currentIndex());
    if (index.isValid())
        QApplication::clipboard()->setText(pretty(m_model->entry(index.row()).text));
}

void TrafficPanel::clear()
{
    m_model->clear();
    // A model reset clears the view's current row without a currentRowChanged, so the pane would
    // go on showing the hidden payload without this call.
    showSelected();
}
