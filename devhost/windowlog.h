#ifndef WINDOWLOG_H
#define WINDOWLOG_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QtGlobal>

class QWidget;
class TrafficLog;

// Turns what the plugin and the view write of a window (their tamsel.* lines from info up:
// refusals, drops, the page's console errors and uncaught exceptions) into problem rows
// in the traffic, named for the window. The view names its window in its lines, by the
// view's objectName, which this sets. The plugin's lines name no window: one written
// while a page's report is handled belongs to that page's window, which the report
// names when it reaches the dev host, right after the plugin; any other goes in without
// a window. Every line still goes on to the handler that was installed before.
class WindowLog : public QObject
{
    Q_OBJECT

public:
    explicit WindowLog(TrafficLog *traffic, QObject *parent = nullptr);
    ~WindowLog() override;

    void watch(QWidget *window, const QString &name);

    // A line of the view's or the plugin's as a row: its name ("plugin", "webview",
    // "console" or "uncaught error"), its window, and its text. False for a line that
    // makes no row: the dev host's own, debug lines, and the page's console.log.
    struct Row
    {
        QString window;
        QString name;
        QString text;
    };
    static bool rowOf(QtMsgType type, const char *category, const QString &message, Row *row);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void take(const Row &row);
    void claim(const QString &window);
    void flush();

    TrafficLog *m_traffic;
    QtMessageHandler m_previous = nullptr;
    // The plugin's lines since the last page report, which the next one may claim.
    QVector<Row> m_pending;
    bool m_flushQueued = false;
    bool m_inside = false;

    inline static WindowLog *s_current = nullptr;
};

#endif // WINDOWLOG_H
