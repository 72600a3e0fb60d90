// The watch of a served portal's files: which sides a saved file reloads.
#include "classroom/hotreload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Saves real files in a temporary folder and counts the changed signals HotReload emits once
// served() has tied a side to a path. One data-driven test expects one signal per side that loaded
// the saved file; the other expects none for a file no side loaded. The signals are awaited
// through the event loop, with a limit of five seconds.
class tst_HotReload : public QObject
{
    Q_OBJECT

private slots:
    void reloadsTheSidesThatLoadedTheFile_data();
    void reloadsTheSidesThatLoadedTheFile();
    void leavesResourcesAndOtherFilesAlone();

private:
    static void write(const QString &path, const QByteArray &content);
};

void tst_HotReload::write(const QString &path, const QByteArray &content)
{
    // The file closes, and so is flushed, when it goes out of scope: the content is on disk before
    // the caller's next step.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void tst_HotReload::reloadsTheSidesThatLoadedTheFile_data()
{
    QTest::addColumn<QStringList>("loadedBy");
    QTest::addColumn<bool>("byRename");

    QTest::newRow("a student page, written in place") << QStringList{QStringLiteral("student")} << false;
    QTest::newRow("a shared script, written in place")
        << QStringList{QStringLiteral("student"), QStringLiteral("teacher")} << false;
    QTest::newRow("a teacher page, saved by a rename over it") << QStringList{QStringLiteral("teacher")} << true;
}

void tst_HotReload::reloadsTheSidesThatLoadedTheFile()
{
    QFETCH(QStringList, loadedBy);
    QFETCH(bool, byRename);
    QTemporaryDir folder;
    const QString page = QDir(folder.path()).filePath(QStringLiteral("page.html"));
    write(page, "<p>one</p>");
    HotReload watch;
    for (const QString &side : loadedBy)
        watch.served(side, page);
    // The spy starts only after the sides are registered, so it counts what the saves cause.
    QSignalSpy changed(&watch, &HotReload::changed);

    if (byRename) {
        const QString saved = page + QStringLiteral(".new");
        write(saved, "<p>one, and two</p>");
        // QFile::rename does not replace an existing file, so the page is removed first and its
        // path is missing for a moment.
        QVERIFY(QFile::remove(page));
        QVERIFY(QFile::rename(saved, page));
    } else {
        write(page, "<p>one, and two</p>");
    }
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), loadedBy.size(), 5000);
    QStringList sides;
    for (const QList<QVariant> &arguments : qAsConst(changed))
        sides << arguments.at(0).toString();
    // The order in which the sides are told is no part of the check, so both lists are sorted.
    sides.sort();
    QStringList expected = loadedBy;
    expected.sort();
    QCOMPARE(sides, expected);

    // The watch holds on after a save: the next one reloads again.
    changed.clear();
    // In the rename row this writes to the file that took the page's place, not to the one first
    // registered.
    write(page, "<p>three</p>");
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), loadedBy.size(), 5000);
}

void tst_HotReload::leavesResourcesAndOtherFilesAlone()
{
    QTemporaryDir folder;
    const QString loaded = QDir(folder.path()).filePath(QStringLiteral("loaded.js"));
    const QString other = QDir(folder.path()).filePath(QStringLiteral("other.js"));
    write(loaded, "1");
    write(other, "1");
    HotReload watch;
    watch.served(QStringLiteral("teacher"), QStringLiteral(":/qt-project.org/qmime/freedesktop.org.xml"));
    watch.served(QStringLiteral("student"), loaded);
    QSignalSpy changed(&watch, &HotReload::changed);
    write(other, "22");
    // The loaded file is saved after the other: its reload is the only one.
    write(loaded, "22");
    // The wait ends at the first signal, so the side is compared too: a signal for the resource
    // would name the teacher.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("student"));
}

QTEST_GUILESS_MAIN(tst_HotReload)
#include "tst_hotreload.moc"
