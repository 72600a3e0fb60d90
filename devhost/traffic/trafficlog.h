#ifndef TRAFFICLOG_H
#define TRAFFICLOG_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVector>

// Every crossing of the plugin's boundaries, in the order they happened.
class TrafficLog : public QObject
{
    Q_OBJECT

public:
    enum class Crossing {
        HostToPlugin,
        PluginToHost,
        PluginToPage,
        PageToPlugin,
        // What the client does on its own: the network holding a delivery back, a page
        // made to reload, a recorded delivery played back.
        Client,
        // What went wrong in a window: a page that did not load or never reported
        // ready, its uncaught errors, and what the plugin or the view refused of it.
        Problem,
    };
    Q_ENUM(Crossing)

    struct Entry
    {
        qint64 msecs = 0; // since the log was created
        Crossing crossing = Crossing::HostToPlugin;
        QString window;
        QString name;
        QString text;
    };

    explicit TrafficLog(QObject *parent = nullptr);

    void record(Crossing crossing, const QString &window, const QString &name,
                const QString &text = QString());

    // A page report is seen only after the plugin has reacted to it, because the plugin
    // connected to the page first: it is placed ahead of what was recorded since the
    // last mark, which is where it really happened.
    void recordReport(const QString &window, const QString &name, const QString &text);
    // Nothing recorded before this point was caused by a page report still to come.
    void mark();

    const QVector<Entry> &entries() const { return m_entries; }

    static QString timeText(qint64 msecs);
    static QString crossingName(Crossing crossing);
    // The crossing's name in files and lesson scripts: host-to-plugin, plugin-to-host,
    // plugin-to-page, page-to-plugin, client or problem.
    static QString crossingKey(Crossing crossing);
    static bool crossingFromKey(const QString &key, Crossing *crossing);
    static QVector<Crossing> crossings();
    static QString format(const Entry &entry);

signals:
    // Around each insertion, so that a table model can announce the row before it exists.
    void aboutToInsert(int row);
    void inserted(int row, const TrafficLog::Entry &entry);
    // Rows before upTo stay where they are from now on.
    void settled(int upTo);

private:
    void insert(int row, const Entry &entry);

    QElapsedTimer m_clock;
    QVector<Entry> m_entries;
    int m_mark = 0;
};

#endif // TRAFFICLOG_H
