// Which settings files init reads at all: a small regular file, and the one the
// environment names only when no other user can change it.
#include "logcapture.h"
#include "portalsettings.h"
#include "settingsfixture.h"
#include "tamselplugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QtTest>

#include <atomic>
#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Feeds a FIFO if anyone opens it for reading, so that a reader that should never have
// opened it gets a teacher base instead of waiting for ever.
class FifoFeeder
{
public:
    explicit FifoFeeder(const QString &path)
        : m_thread(QThread::create([this, name = QFile::encodeName(path)] {
            while (!m_stop) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    const char text[] = "[Tamsel]\nTeacherProUrl=https://fifo.school.test\n";
                    (void)!::write(fd, text, sizeof text - 1);
                    ::close(fd);
                    return;
                }
                QThread::msleep(20);
            }
        }))
    {
        m_thread->start();
    }
    ~FifoFeeder()
    {
        m_stop = true;
        m_thread->wait();
    }

private:
    std::atomic<bool> m_stop{false};
    QScopedPointer<QThread> m_thread;
};
#endif

#ifdef Q_OS_LINUX
// A thread that takes one step after another until it goes.
class Looping
{
public:
    explicit Looping(std::function<void()> step)
        : m_thread(QThread::create([this, step = std::move(step)] {
            while (!m_stop)
                step();
        }))
    {
        m_thread->start();
    }
    ~Looping()
    {
        m_stop = true;
        m_thread->wait();
    }

private:
    std::atomic<bool> m_stop{false};
    QScopedPointer<QThread> m_thread;
};

// Swaps two names, each exchange atomic: whoever opens either path gets one of the two
// files, never none.
void swapNames(const QByteArray &one, const QByteArray &other, std::atomic<int> &swaps)
{
    if (::renameat2(AT_FDCWD, one.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE) == 0)
        ++swaps;
}

// Looks whether a thread waits in an open of a FIFO for a writer, which the kernel names
// wait_for_partner: it counts each such wait and ends it by opening the FIFO, under
// whichever of the two names it is, for writing, without writing anything.
void endFifoWait(pid_t thread, const QList<QByteArray> &names, std::atomic<int> &waits)
{
    QFile channel(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
    if (!channel.open(QIODevice::ReadOnly) || channel.readAll() != "wait_for_partner") {
        QThread::yieldCurrentThread();
        return;
    }
    ++waits;
    for (const QByteArray &name : names) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
}

// The production teacher base that init leaves the plugin with.
QString teacherProBase(TamselPlugin &plugin, FakeHost &host)
{
    host.reply = QJsonObject{{"env", "product"}, {"host", true}};
    QScopedPointer<QWidget> window(plugin.createWidget());
    plugin.loadPortal(window.data());
    const QString url = window->property("url").toString();
    return url.left(url.indexOf(QLatin1Char('?')));
}
#endif

} // namespace

class tst_SettingsFile : public QObject
{
    Q_OBJECT

private slots:
    // Every test reads a settings file of its own, named by the environment.
    void init()
    {
        m_settings.reset(new SettingsFixture);
        m_file = m_settings->file;
    }
    void cleanup() { m_settings.reset(); }

    void fileRefused_data();
    void fileRefused();
    void installationFileWritableByAll();
    void fileSwappedUnderTheCheck_data();
    void fileSwappedUnderTheCheck();

private:
    void write(const QByteArray &text) { QVERIFY(SettingsFixture::write(m_file, text)); }

    QScopedPointer<SettingsFixture> m_settings;
    QString m_file;
};

void tst_SettingsFile::fileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("bases");
    QTest::addColumn<QStringList>("lines");

    const QString base = QStringLiteral("https://own.school.test");
    auto refusal = [](const char *reason) {
        return QStringList{QStringLiteral("settings file {file} %1 - built-in portal bases in use").arg(reason)};
    };
    QTest::newRow("a FIFO") << "fifo" << Defaults << refusal("is not a regular file");
    QTest::newRow("a folder") << "folder" << Defaults << refusal("is not a regular file");
    // The link is not followed: what it names could be swapped while the file is read.
    QTest::newRow("a symbolic link to a good file") << "link" << Defaults << refusal("is a symbolic link");
    QTest::newRow("exactly 1 MiB") << "1048576 bytes" << withTeacherPro(base) << QStringList();
    QTest::newRow("one byte over 1 MiB") << "1048577 bytes" << Defaults << refusal("is larger than 1 MiB");
    QTest::newRow("written by its owner alone") << "0644" << withTeacherPro(base) << QStringList();
    QTest::newRow("writable by its group")
        << "0664" << Defaults << refusal("can be written by its group or by every user");
    QTest::newRow("writable by every user")
        << "0646" << Defaults << refusal("can be written by its group or by every user");
    QTest::newRow("another user's") << "owner 65534" << Defaults << refusal("belongs to another user");
}

// The file TAMSEL_MEETCONFIG names decides where every window's token goes: it is read
// only as a small regular file that no other user can change.
void tst_SettingsFile::fileRefused()
{
#ifndef Q_OS_UNIX
    QSKIP("file types, permission bits and owners are POSIX ones");
#else
    QFETCH(QString, kind);
    QFETCH(QStringList, bases);
    QFETCH(QStringList, lines);

    const QByteArray text("[Tamsel]\nTeacherProUrl=https://own.school.test\n");
    const QByteArray name = QFile::encodeName(m_file);
    QScopedPointer<FifoFeeder> feeder;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        feeder.reset(new FifoFeeder(m_file));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(m_file));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(SettingsFixture::write(m_file + QStringLiteral(".target"), text));
        QVERIFY(QFile::link(m_file + QStringLiteral(".target"), m_file));
    } else if (kind.endsWith(QLatin1String(" bytes"))) {
        // Comment lines make up the size.
        QByteArray padded = text;
        const int size = kind.section(QLatin1Char(' '), 0, 0).toInt();
        while (padded.size() < size)
            padded += QByteArray(qMin(size - padded.size(), 1000) - 1, ';') + '\n';
        QCOMPARE(padded.size(), size);
        write(padded);
    } else {
        write(text);
        if (kind.startsWith(QLatin1String("owner "))) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QCOMPARE(::chown(name.constData(), kind.mid(6).toUInt(), gid_t(-1)), 0);
        } else {
            QCOMPARE(::chmod(name.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
        }
    }

    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    feeder.reset();
    QCOMPARE(log.lines, lines.replaceInStrings("{file}", m_file));
    QCOMPARE(portalBases(plugin), bases);
#endif
}

// MeetConfig.ini beside the host's executable is the host installation's: read as it is,
// with one warning when every user can write it.
void tst_SettingsFile::installationFileWritableByAll()
{
#ifndef Q_OS_UNIX
    QSKIP("permission bits are POSIX ones");
#else
    qunsetenv(SettingsVariable);
    m_file = QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
    write("[Tamsel]\nTeacherProUrl=https://installed.school.test\n");
    const auto removeFile = qScopeGuard([this] { QFile::remove(m_file); });
    QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0666), 0);

    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, QStringList{"settings file " + m_file
                                    + " can be written by every user: it is read all the same, as part of the "
                                      "host's installation"});
    QCOMPARE(portalBases(plugin), withTeacherPro("https://installed.school.test"));
#endif
}
void tst_SettingsFile::fileSwappedUnderTheCheck_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("a file every user can write") << "0666";
    QTest::newRow("another user's file") << "owner 65534";
    QTest::newRow("an 8 MiB file") << "8 MiB";
    QTest::newRow("a FIFO") << "fifo";
}

// The file the environment names is swapped with a file that must not be read, while init
// runs again and again: init reads the file it checked, or refuses it, and never reads the
// other, nor waits on a FIFO.
void tst_SettingsFile::fileSwappedUnderTheCheck()
{
#ifndef Q_OS_LINUX
    QSKIP("the names are swapped with Linux's renameat2");
#else
    QFETCH(QString, kind);

    write("[Tamsel]\nTeacherProUrl=https://own.school.test\n");
    QCOMPARE(::chmod(QFile::encodeName(m_file).constData(), 0644), 0);
    const QString other = m_file + QStringLiteral(".other");
    const QByteArray otherName = QFile::encodeName(other);
    const QByteArray swapped("[Tamsel]\nTeacherProUrl=https://swapped.school.test\n");
    std::atomic<int> waits{0};
    QScopedPointer<Looping> watcher;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(otherName.constData(), 0600), 0);
        watcher.reset(new Looping([&waits, thread = ::gettid(), names = QList<QByteArray>{QFile::encodeName(m_file), otherName}] {
            endFifoWait(thread, names, waits);
        }));
    } else if (kind == QLatin1String("8 MiB")) {
        QVERIFY(SettingsFixture::write(other, swapped + QByteArray(8 * 1024 * 1024, ';')));
        QCOMPARE(::chmod(otherName.constData(), 0644), 0);
    } else {
        QVERIFY(SettingsFixture::write(other, swapped));
        if (kind.startsWith(QLatin1String("owner "))) {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QCOMPARE(::chmod(otherName.constData(), 0644), 0);
            QCOMPARE(::chown(otherName.constData(), kind.mid(6).toUInt(), gid_t(-1)), 0);
        } else {
            QCOMPARE(::chmod(otherName.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
        }
    }

    TamselPlugin plugin;
    FakeHost host;
    plugin.m_pHost = &host;
    LogCapture log;
    int own = 0;
    int refused = 0;
    QStringList others;
    std::atomic<int> swaps{0};
    {
        const Looping swapper([&swaps, one = QFile::encodeName(m_file), otherName] { swapNames(one, otherName, swaps); });
        // Until both ways have come up often, a file the check passed and one it refused.
        for (int run = 0; run < 200000 && (own < 200 || refused < 200); ++run) {
            QVERIFY(plugin.init());
            const QString base = teacherProBase(plugin, host);
            if (base == QLatin1String("https://own.school.test"))
                ++own;
            else if (base == TeacherPro)
                ++refused;
            else if (!others.contains(base))
                others << base;
        }
    }
    watcher.reset();
    QVERIFY(swaps > 0);
    QCOMPARE(others, QStringList());
    QCOMPARE(waits, 0);
    QVERIFY2(own >= 200 && refused >= 200, qPrintable(QStringLiteral("%1 read, %2 refused").arg(own).arg(refused)));
#endif
}

QTEST_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
