#ifndef TRAFFICLOG_H
#define TRAFFICLOG_H

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// Every crossing of the plugin's boundaries, in the order they happened. Rows are numbered
// from the log's start; only the newest crossings stay in memory (the limit), and a row is
// dropped only once it has settled, so that whoever writes settled rows out sees each one.
// Rows over the limits, of rows and of their text's characters, go when a mark settles
// them, not as each new one comes in.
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

    static constexpr int DefaultLimit = 10000;
    // 128 MB of text: what the newest crossings may hold together, however large each is.
    static constexpr qint64 DefaultCharLimit = 64 * 1024 * 1024;

    explicit TrafficLog(QObject *parent = nullptr);

    // How many of the newest crossings are kept; older settled ones are dropped.
    void setLimit(int newest);
    int limit() const { return m_limit; }
    // How many characters of text the crossings kept may hold together; the newest one is
    // kept whatever its size.
    void setCharLimit(qint64 chars);
    qint64 charLimit() const { return m_charLimit; }
    // The windows' token, shown as *** in every form (SecretForms) in what is recorded
    // from now on: the panel, the printed traffic and recordings never hold it.
    void setSecret(const QString &secret);

    void record(Crossing crossing, const QString &window, const QString &name,
                const QString &text = QString());

    // A crossing whose text is written only once what it set off has been done, such as a
    // change that leaves for the broker before its text is written for the traffic. It
    // keeps the time and the place it has now: what is recorded meanwhile goes after it,
    // a page report still ahead of it, and nothing past it settles until fill puts it in.
    int hold(Crossing crossing, const QString &window, const QString &name);
    void fill(int held, const QString &text);

    // A page report is seen only after the plugin has reacted to it, because the plugin
    // connected to the page first: it is placed ahead of what was recorded since the
    // last mark, which is where it really happened.
    void recordReport(const QString &window, const QString &name, const QString &text);
    // Nothing recorded before this point was caused by a page report still to come.
    void mark();

    // The crossings kept, oldest first: rows firstRow() up to endRow().
    const QList<Entry> &entries() const { return m_entries; }
    int firstRow() const { return m_dropped; }
    int endRow() const { return m_dropped + m_entries.size(); }
    const Entry &at(int row) const { return m_entries.at(row - m_dropped); }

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
    // Around dropping the count oldest rows kept.
    void aboutToDrop(int count);
    void droppedOldest(int count);

private:
    struct Held
    {
        int id = 0;
        int row = 0;
        Entry entry;
    };

    void insert(int row, Entry entry);
    void dropOverLimit();
    // Rows before this stay where they are: up to the mark, and short of any held row.
    int settledEnd() const;

    QElapsedTimer m_clock;
    QList<Entry> m_entries;
    int m_dropped = 0;
    QStringList m_secretForms;
    int m_mark = 0;
    int m_limit = DefaultLimit;
    qint64 m_charLimit = DefaultCharLimit;
    qint64 m_chars = 0;
    QVector<Held> m_held;
    int m_lastHeld = 0;
};

#endif // TRAFFICLOG_H
