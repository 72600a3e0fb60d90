// Reading the settings file: where it is, which files are read at all, and each value.
#include "logcapture.h"
#include "pluginfixture.h"
#include "portalbases.h"
#include "portalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr char SettingsVariable[] = "TAMSEL_MEETCONFIG";

// The four bases with the production teacher base replaced.
QStringList withTeacherPro(const QString &base)
{
    return {TeacherPre, StudentPre, base, StudentPro};
}

QString refused(const char *key)
{
    return QStringLiteral("Tamsel/%1 is not an accepted portal base: the built-in one is used").arg(key);
}

QString refusedOrigin(int entry)
{
    return QStringLiteral("Tamsel/AllowedOrigins: entry %1 is not an accepted origin: it is ignored").arg(entry);
}

// A null value unsets the variable.
void setVariable(const char *name, const QByteArray &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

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

} // namespace

class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    // Every test reads a settings file of its own, named by the environment.
    void init();
    void cleanup();

    void settingsPath_data();
    void settingsPath();
    void initReadsSettings_data();
    void initReadsSettings();
    void allowedOrigins_data();
    void allowedOrigins();
    void missingFileSaidOnce();
    void unreadableFileSaidOnce();
    void initReadsAgain();
    void fileRefused_data();
    void fileRefused();
    void installationFileWritableByAll();

private:
    void writeSettings(const QByteArray &text);

    QScopedPointer<QTemporaryDir> m_folder;
    QString m_file;
};

void tst_Settings::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath(QStringLiteral("MeetConfig.ini"));
    qputenv(SettingsVariable, m_file.toLocal8Bit());
}

void tst_Settings::cleanup()
{
    qunsetenv(SettingsVariable);
    m_folder.reset();
}

void tst_Settings::writeSettings(const QByteArray &text)
{
    QFile settings(m_file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QCOMPARE(settings.write(text), text.size());
}

void tst_Settings::settingsPath_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("path");

    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
    QTest::newRow("variable unset: beside the executable") << QByteArray() << beside;
    QTest::newRow("variable empty: beside the executable") << QByteArray("") << beside;
    QTest::newRow("variable set: the file it names")
        << QByteArray("/srv/classroom/tamsel.ini") << QStringLiteral("/srv/classroom/tamsel.ini");
}

void tst_Settings::settingsPath()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, path);

    setVariable(SettingsVariable, variable);
    QCOMPARE(PortalSettings::path(), path);
}

void tst_Settings::initReadsSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("bases");
    // The plugin's lines while init reads; {file} stands for the settings file.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("no settings file")
        << QByteArray() << Defaults << QStringList{"no settings file {file} - built-in portal bases in use"};
    QTest::newRow("only the student production base")
        << QByteArray("[Tamsel]\nStudentProUrl=https://s.school.test\n")
        << QStringList{TeacherPre, StudentPre, TeacherPro, "https://s.school.test"} << QStringList();
    QTest::newRow("key with an empty value")
        << QByteArray("[Tamsel]\nTeacherPreUrl=\nTeacherProUrl=https://t.school.test:8080\n")
        << withTeacherPro("https://t.school.test:8080") << QStringList();
    QTest::newRow("keys outside the group")
        << QByteArray("TeacherProUrl=https://x.school.test\n[Other]\nStudentProUrl=https://y.school.test\n")
        << Defaults << QStringList();
    QTest::newRow("all four without a scheme")
        << QByteArray("[Tamsel]\nTeacherPreUrl=a\nStudentPreUrl=b.school.test\nTeacherProUrl=//c.school.test\n"
                      "StudentProUrl=d\n")
        << Defaults
        << QStringList{refused("TeacherPreUrl"), refused("StudentPreUrl"), refused("TeacherProUrl"),
                       refused("StudentProUrl")};

    // Refused: what would run the address, show a local file or hand the token to
    // another program or another host.
    const QList<QByteArray> refusedBases{
        "javascript:alert(1)",
        "javascript://x.school.test/%0Aalert(1)",
        "file:///etc/passwd",
        "file://server/share/portal.html",
        "\"data:text/html,<script>alert(1)</script>\"",
        "blob:https://a.school.test/1b4e28ba",
        "about:blank",
        "filesystem:https://a.school.test/temporary/",
        "view-source:https://a.school.test",
        "chrome://settings",
        "ftp://a.school.test",
        "ws://127.0.0.1:8080",
        "wss://a.school.test",
        "http://t.school.test",
        "http://10.0.0.1",
        "http://127.0.0.1.evil.test",
        "http://localhost.evil.test",
        "https://a.school.test?channel=other",
        "https://a.school.test/?",
        "https://a.school.test#top",
        "https://a school.test",
        "https://a.school.test:99999",
        "https://",
        "tamsel:teacher",
        "https://user:pw@a.school.test",
        "https://user@a.school.test",
        "https://:pw@a.school.test",
        "tamsel://user:pw@teacher",
    };
    for (const QByteArray &base : refusedBases) {
        QTest::addRow("refused %s", base.constData())
            << "[Tamsel]\nTeacherProUrl=" + base + "\n" << Defaults << QStringList{refused("TeacherProUrl")};
    }

    const QList<QPair<QByteArray, QString>> acceptedBases{
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.5.6.7", "http://127.5.6.7"},
        {"http://localhost:3000", "http://localhost:3000"},
        {"http://[::1]:9000", "http://[::1]:9000"},
        {"HTTPS://A.School.Test", "https://a.school.test"},
        {"tamsel://teacher", "tamsel://teacher"},
        {"classroom-portal://app/teacher", "classroom-portal://app/teacher"},
        {"https://a.school.test/", "https://a.school.test"},
        {"https://a.school.test/portal//", "https://a.school.test/portal"},
        {"https://t\xC3\xAB" "acher.school.test", "https://xn--tacher-pva.school.test"},
        {"https://a.school.test/t\xC3\xAB" "acher", "https://a.school.test/t%C3%ABacher"},
        {"\"https://q.school.test\"", "https://q.school.test"},
        {"\"https://q.school.test/\\\"q\\\"\"", "https://q.school.test/%22q%22"},
        {"\"https://a.school.test/x,y\"", "https://a.school.test/x,y"},
        {"https://a.school.test;a comment", "https://a.school.test"},
        {"\"https://a.school.test/a;b\"", "https://a.school.test/a;b"},
    };
    for (const auto &base : acceptedBases) {
        QTest::addRow("accepted %s", base.first.constData())
            << "[Tamsel]\nTeacherProUrl=" + base.first + "\n" << withTeacherPro(base.second) << QStringList();
    }

    QTest::newRow("unquoted comma")
        << QByteArray("[Tamsel]\nTeacherProUrl=https://a.school.test/x,y\n") << Defaults
        << QStringList{"Tamsel/TeacherProUrl holds an unquoted comma and reads as a list: it is ignored"};
}

void tst_Settings::initReadsSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, bases);
    QFETCH(QStringList, lines);

    if (!file.isNull())
        writeSettings(file);
    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, lines.replaceInStrings("{file}", m_file));
    QCOMPARE(portalBases(plugin), bases);
}

void tst_Settings::allowedOrigins_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("key absent") << QByteArray("[Tamsel]\n") << QStringList() << QStringList();
    QTest::newRow("key empty") << QByteArray("[Tamsel]\nAllowedOrigins=\n") << QStringList() << QStringList();
    QTest::newRow("two origins")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://sso.school.test http://127.0.0.1:8080\n")
        << QStringList{"https://sso.school.test", "http://127.0.0.1:8080"} << QStringList();
    QTest::newRow("written as the view compares them")
        << QByteArray("[Tamsel]\nAllowedOrigins=\"  HTTPS://SSO.School.Test:443/ \t http://[::1]:80 \"\n")
        << QStringList{"https://sso.school.test", "http://[::1]"} << QStringList();
    QTest::newRow("same origin twice")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://sso.school.test https://sso.school.test/\n")
        << QStringList{"https://sso.school.test"} << QStringList();
    QTest::newRow("a scheme of the host's own")
        << QByteArray("[Tamsel]\nAllowedOrigins=tamsel://teacher\n") << QStringList{"tamsel://teacher"}
        << QStringList();
    QTest::newRow("invalid entries skipped")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://sso.school.test/login http://sso.school.test "
                      "https://ok.school.test javascript://x.school.test sso.school.test "
                      "https://user@sso.school.test https://sso.school.test?x https://sso.school.test#x\n")
        << QStringList{"https://ok.school.test"}
        << QStringList{refusedOrigin(1), refusedOrigin(2), refusedOrigin(4), refusedOrigin(5),
                       refusedOrigin(6), refusedOrigin(7), refusedOrigin(8)};
    QTest::newRow("unquoted comma")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://a.school.test,https://b.school.test\n")
        << QStringList() << QStringList{"Tamsel/AllowedOrigins holds an unquoted comma and reads as a list: it is ignored"};
}

void tst_Settings::allowedOrigins()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, origins);
    QFETCH(QStringList, lines);

    writeSettings(file);
    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, lines);
    QCOMPARE(originsServed(plugin), origins);
}

void tst_Settings::missingFileSaidOnce()
{
    const QStringList said{"no settings file " + m_file + " - built-in portal bases in use"};
    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    TamselPlugin other;
    QVERIFY(other.init());
    QCOMPARE(log.lines, said);

    // Once the file is there, a later loss is news again.
    writeSettings("[Tamsel]\n");
    QVERIFY(plugin.init());
    QVERIFY(QFile::remove(m_file));
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, said + said);
    QCOMPARE(portalBases(plugin), Defaults);
}

void tst_Settings::unreadableFileSaidOnce()
{
    // A folder where the file should be: as root, permissions would not stop a read.
    QVERIFY(QDir().mkdir(m_file));
    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, QStringList{"settings file " + m_file
                                    + " is not a regular file - built-in portal bases in use"});
    QCOMPARE(portalBases(plugin), Defaults);
}

void tst_Settings::initReadsAgain()
{
    TamselPlugin plugin;
    QVERIFY(plugin.init());
    writeSettings("[Tamsel]\nTeacherProUrl=https://new.school.test\nAllowedOrigins=https://sso.school.test\n");

    QVERIFY(plugin.init());
    QCOMPARE(portalBases(plugin), withTeacherPro("https://new.school.test"));
    QCOMPARE(originsServed(plugin), QStringList{"https://sso.school.test"});
}

void tst_Settings::fileRefused_data()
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
void tst_Settings::fileRefused()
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
    } else if (kind.endsWith(QLatin1String(" bytes"))) {
        // Comment lines make up the size.
        QByteArray padded = text;
        const int size = kind.section(QLatin1Char(' '), 0, 0).toInt();
        while (padded.size() < size)
            padded += QByteArray(qMin(size - padded.size(), 1000) - 1, ';') + '\n';
        QCOMPARE(padded.size(), size);
        writeSettings(padded);
    } else {
        writeSettings(text);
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
void tst_Settings::installationFileWritableByAll()
{
#ifndef Q_OS_UNIX
    QSKIP("permission bits are POSIX ones");
#else
    qunsetenv(SettingsVariable);
    m_file = QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
    writeSettings("[Tamsel]\nTeacherProUrl=https://installed.school.test\n");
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

QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
