#include "classroom/hotreload.h"

#include <QFileInfo>

HotReload::HotReload(QObject *parent)
    : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietMsecs);
    connect(&m_quiet, &QTimer::timeout, this, [this] {
        const QSet<QString> sides = m_changedSides;
        m_changedSides.clear();
        for (const QString &side : sides)
            emit changed(side);
    });
    // An editor that saves by writing a new file and renaming it over the old one ends
    // the watch of the old one: its folder's change says so.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &HotReload::look);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &HotReload::look);
}

void HotReload::served(const QString &side, const QString &file)
{
    // Resources of the program do not change while it runs.
    const QFileInfo info(file);
    if (file.startsWith(QLatin1Char(':')) || !info.isFile())
        return;
    Watched &watched = m_files[file];
    if (watched.sides.isEmpty()) {
        watched.modified = info.lastModified();
        watched.size = info.size();
        m_watcher.addPath(file);
        m_watcher.addPath(info.absolutePath());
    }
    watched.sides.insert(side);
}

void HotReload::look()
{
    const QStringList watchedFiles = m_watcher.files();
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        const QFileInfo info(it.key());
        if (!info.exists())
            continue;   // mid-save: the new file comes with the next change
        if (!watchedFiles.contains(it.key()))
            m_watcher.addPath(it.key());
        if (info.lastModified() == it->modified && info.size() == it->size)
            continue;
        it->modified = info.lastModified();
        it->size = info.size();
        m_changedSides += it->sides;
    }
    if (!m_changedSides.isEmpty())
        m_quiet.start();
}
