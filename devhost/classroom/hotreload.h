#ifndef HOTRELOAD_H
#define HOTRELOAD_H

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

// Watches the files of a served portal folder that pages have loaded: a saved file
// reloads the windows of the portal sides ("teacher", "student") that loaded it.
class HotReload : public QObject
{
    Q_OBJECT

public:
    // Several writes of one save come together in one reload after this quiet time.
    static constexpr int QuietMsecs = 150;

    explicit HotReload(QObject *parent = nullptr);

    // A page of this side loaded the file (a canonical path in the served folder).
    void served(const QString &side, const QString &file);

signals:
    void changed(const QString &side);

private:
    struct Watched
    {
        QSet<QString> sides;
        QDateTime modified;
        qint64 size = -1;
    };

    void look();

    QFileSystemWatcher m_watcher;
    QHash<QString, Watched> m_files;
    QSet<QString> m_changedSides;
    QTimer m_quiet;
};

#endif // HOTRELOAD_H
