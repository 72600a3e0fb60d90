/*
 * Turns log lines into problem rows of the traffic. The installed message handler passes each line
 * to rowOf, which picks and splits it, then to take. Rows from the view are recorded at once,
 * while plugin rows wait in m_pending until a page signal claims them for its window or a zero
 * timer records them unnamed. The static s_current leads the plain function handler back to the
 * object.
 */
#include "windowlog.h"

#include "pluginwebview.h"
#include "traffic/trafficlog.h"

#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <utility>

WindowLog::WindowLog(TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
{
    s_current = this;
    m_previous = qInstallMessageHandler(&WindowLog::handle);
}

WindowLog::~WindowLog()
{
    // Put back before the pointer is cleared, so that later lines go straight to the earlier
    // handler.
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
}

void WindowLog::watch(QWidget *window, const QString &name)
{
    auto *view = qobject_cast<PluginWebView *>(window);
    if (!view)
        return;
    // The view's lines carry this name, and the slots below read it back when a signal arrives.
    view->setObjectName(name);
    // Connected after the plugin, which made the view: these run once the plugin has
    // handled the report, and claim what it wrote meanwhile.
    connect(view, &PluginWebView::sig_ready, this, [this, view] { claim(view->objectName()); });
    connect(view, &PluginWebView::sig_business, this, [this, view] { claim(view->objectName()); });
}

// For example, a critical line "PluginWebView (student 1): page console (app.js:12): Uncaught
// Error" gives window "student 1", name "uncaught error" and text "Uncaught Error (app.js:12)". On
// false, row may already be partly filled.
bool WindowLog::rowOf(QtMsgType type, const char *category, const QString &message, Row *row)
{
    const QLatin1String name(category ? category : "");
    if (type == QtDebugMsg || !name.startsWith(QLatin1String("tamsel."))
        || name.startsWith(QLatin1String("tamsel.devhost")))
        return false;
    if (name != QLatin1String("tamsel.webview")) {
        *row = Row{QString(), QStringLiteral("plugin"), message};
        return true;
    }
    // "PluginWebView (window): text", or without a window when the view has no name.
    static const QRegularExpression viewLine(QStringLiteral("^PluginWebView(?: \\((.*?)\\))?: (.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = viewLine.match(message);
    if (!match.hasMatch())
        return false;
    row->window = match.captured(1);
    row->text = match.captured(2);
    // "page console (source:line): message"
    static const QRegularExpression console(QStringLiteral("^page console \\((.*?)\\): (.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch said = console.match(row->text);
    if (!said.hasMatch()) {
        row->name = QStringLiteral("webview");
        return true;
    }
    // Tested before the text is, so an info line starting with "Uncaught" makes no row either.
    if (type == QtInfoMsg)
        return false;
    const QString text = said.captured(2);
    if (text.startsWith(QLatin1String("Uncaught"))) {
        row->name = QStringLiteral("uncaught error");
        row->text = QStringLiteral("%1 (%2)").arg(text, said.captured(1));
        return true;
    }
    // The view writes the page's errors as critical lines and its warnings as warnings.
    row->name = QStringLiteral("console");
    row->text = QStringLiteral("%1: %2 (%3)")
                    .arg(type == QtWarningMsg ? QLatin1String("warn") : QLatin1String("error"), text, said.captured(1));
    return true;
}

void WindowLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    WindowLog *log = s_current;
    // Rows are made on the thread the traffic lives on, and never from a line that
    // making a row wrote.
    if (log && !log->m_inside && QThread::currentThread() == log->thread()) {
        Row row;
        if (rowOf(type, context.category, message, &row)) {
            // Recording may itself log on this thread; such a line skips the row but still reaches
            // the previous handler.
            log->m_inside = true;
            log->take(row);
            log->m_inside = false;
        }
    }
    if (log && log->m_previous)
        log->m_previous(type, context, message);
}

void WindowLog::take(const Row &row)
{
    if (row.name != QLatin1String("plugin")) {
        m_traffic->record(TrafficLog::Crossing::Problem, row.window, row.name, row.text);
        return;
    }
    m_pending.append(row);
    if (m_flushQueued)
        return;
    // One timer serves all lines queued before it fires. It waits for the event loop, so a page
    // signal still being delivered can claim them first.
    m_flushQueued = true;
    QTimer::singleShot(0, this, &WindowLog::flush);
}

void WindowLog::claim(const QString &window)
{
    for (Row &row : m_pending)
        row.window = window;
    flush();
}

void WindowLog::flush()
{
    // Cleared first, with the list emptied before recording: a plugin line logged by record then
    // joins a fresh list and queues its own flush. A timer left over from a claim finds nothing to
    // write.
    m_flushQueued = false;
    const QVector<Row> rows = std::exchange(m_pending, {});
    for (const Row &row : rows)
        m_traffic->record(TrafficLog::Crossing::Problem, row.window, row.name, row.text);
}
