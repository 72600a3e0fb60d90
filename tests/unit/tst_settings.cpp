// Reading the settings: where the file is, and each value in it.
#include "logcapture.h"
#include "pluginfixture.h"
#include "portalsettings.h"
#include "settingsfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// The tests compare whole log lines, so this text must match the plugin's wording exactly.
QString refused(const char *key)
{
    return QStringLiteral("Tamsel/%1 is not an accepted portal base: the built-in one is used").arg(key);
}

// Entries are counted from 1 and accepted ones count too: in the row "invalid entries skipped" the
// third entry is good, so the numbers go from 2 to 4.
QString refusedOrigin(int entry)
{
    return QStringLiteral("Tamsel/AllowedOrigins: entry %1 is not an accepted origin: it is ignored").arg(entry);
}

// A null value unsets the variable.
void setVariable(const char *name, const QByteArray &value)
{
    // QByteArray() is null and unsets the variable, while QByteArray("") is empty but not null and
    // sets it to an empty value. settingsPath_data() has a row for each.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}


} // namespace

// QtTest pairs each test with the _data slot of the same name and runs init() and cleanup() around
// every row, so no row sees another's settings file. Most tests build a plugin, call its init()
// and compare the log first, then the bases or origins in use.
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

private:
    void writeSettings(const QByteArray &text);

    QScopedPointer<SettingsFixture> m_settings;
    QString m_file;
};

void tst_Settings::init()
{
    m_settings.reset(new SettingsFixture);
    // When this fails, QtTest skips the test function for that row.
    QVERIFY(m_settings->folder.isValid());
    m_file = m_settings->file;
}

void tst_Settings::cleanup()
{
    // Emptying the pointer here means the next init() never builds a fixture while the old one
    // still exists.
    m_settings.reset();
}

void tst_Settings::writeSettings(const QByteArray &text)
{
    // A failed write marks the test as failed but returns only from this helper; the calling test
    // runs on.
    QVERIFY(SettingsFixture::write(m_file, text));
}

void tst_Settings::settingsPath_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("path");

    // The executable here is the test program itself, so the expected folder is worked out at run
    // time.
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

    // This replaces what the fixture put in the environment. The file named in the last row is not
    // created: only the path is compared.
    setVariable(SettingsVariable, variable);
    QCOMPARE(PortalSettings::path(), path);
}

void tst_Settings::initReadsSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("bases");
    // The plugin's lines while init reads; {file} stands for the settings file.
    QTest::addColumn<QStringList>("lines");

    // The null QByteArray tells initReadsSettings() to write no file at all, which differs from
    // writing an empty one.
    QTest::newRow("no settings file")
        << QByteArray() << Defaults << QStringList{"no settings file {file} - built-in portal bases in use"};
    QTest::newRow("only the student production base")
        << QByteArray("[Tamsel]\nStudentProUrl=https://s.school.test\n")
        << QStringList{TeacherPre, StudentPre, TeacherPro, "https://s.school.test"} << QStringList();
    // An empty value counts as an absent key: the built-in base stays and nothing is logged. The
    // port of the other key is kept.
    QTest::newRow("key with an empty value")
        << QByteArray("[Tamsel]\nTeacherPreUrl=\nTeacherProUrl=https://t.school.test:8080\n")
        << withTeacherPro("https://t.school.test:8080") << QStringList();
    // A key above the first group header and a key in another group are both passed over without a
    // log line.
    QTest::newRow("keys outside the group")
        << QByteArray("TeacherProUrl=https://x.school.test\n[Other]\nStudentProUrl=https://y.school.test\n")
        << Defaults << QStringList();
    // Each refused key gets a line of its own, in the order of the bases. "//c.school.test" names
    // a host but still has no scheme.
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
        // The base is an argument and not the format, so a "%0A" inside it stays plain text in the
        // row's name.
        QTest::addRow("refused %s", base.constData())
            << "[Tamsel]\nTeacherProUrl=" + base + "\n" << Defaults << QStringList{refused("TeacherProUrl")};
    }

    // Each pair is the text in the file and the base that must come out of it. Scheme and host
    // turn to lower case, trailing slashes go ("/portal//" becomes "/portal"), a non-ASCII host
    // becomes punycode and a non-ASCII path is percent-encoded. Outside quotes a semicolon starts
    // a comment; inside them it belongs to the value. The literals with \xAB are split because the
    // letters "ac" after it would be read as further hex digits.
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

    // The list is not joined again: the built-in base is used, and the line names the comma as the
    // cause.
    QTest::newRow("unquoted comma")
        << QByteArray("[Tamsel]\nTeacherProUrl=https://a.school.test/x,y\n") << Defaults
        << QStringList{"Tamsel/TeacherProUrl holds an unquoted comma and reads as a list: it is ignored"};
}

void tst_Settings::initReadsSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, bases);
    QFETCH(QStringList, lines);

    // The check is for null, not for empty, so that only the row without a file skips the write.
    if (!file.isNull())
        writeSettings(file);
    // The plugin is built before the log capture, so lines logged by its constructor could not end
    // up in the comparison.
    TamselPlugin plugin;
    LogCapture log;
    // init() must succeed in every row, also with a missing file or refused values.
    QVERIFY(plugin.init());
    // QtTest fills the rows before init() has chosen the file, so they carry {file} and the real
    // path is put in here.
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
    // Spaces and tabs both separate entries, also at the ends. The default ports go, 443 for https
    // and 80 for http, as do the trailing slash and the capitals.
    QTest::newRow("written as the view compares them")
        << QByteArray("[Tamsel]\nAllowedOrigins=\"  HTTPS://SSO.School.Test:443/ \t http://[::1]:80 \"\n")
        << QStringList{"https://sso.school.test", "http://[::1]"} << QStringList();
    // The two texts differ by a slash, so duplicates have to be found after the entries are
    // brought to their common form.
    QTest::newRow("same origin twice")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://sso.school.test https://sso.school.test/\n")
        << QStringList{"https://sso.school.test"} << QStringList();
    QTest::newRow("a scheme of the host's own")
        << QByteArray("[Tamsel]\nAllowedOrigins=tamsel://teacher\n") << QStringList{"tamsel://teacher"}
        << QStringList();
    // In order: a path, plain http to a host that is not loopback, the one good entry, a
    // javascript scheme, no scheme, a user name, a query and a fragment. A bad entry does not
    // discard the good one.
    QTest::newRow("invalid entries skipped")
        << QByteArray("[Tamsel]\nAllowedOrigins=https://sso.school.test/login http://sso.school.test "
                      "https://ok.school.test javascript://x.school.test sso.school.test "
                      "https://user@sso.school.test https://sso.school.test?x https://sso.school.test#x\n")
        << QStringList{"https://ok.school.test"}
        << QStringList{refusedOrigin(1), refusedOrigin(2), refusedOrigin(4), refusedOrigin(5),
                       refusedOrigin(6), refusedOrigin(7), refusedOrigin(8)};
    // Each origin would be accepted alone, but the comma costs the whole value, so the list ends
    // up empty.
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
    // A second plugin object stays silent too, so what has been said is not remembered per object.
    TamselPlugin other;
    QVERIFY(other.init());
    QCOMPARE(log.lines, said);

    // Once the file is there, a later loss is news again.
    writeSettings("[Tamsel]\n");
    // This init() finds the file and logs nothing, but it makes the loss below count as a new one.
    QVERIFY(plugin.init());
    QVERIFY(QFile::remove(m_file));
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    // Two more calls without the file add a single line, so the log holds the same line twice.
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
    // Two calls to init() give one line here as well.
    QCOMPARE(log.lines, QStringList{"settings file " + m_file
                                    + " is not a regular file - built-in portal bases in use"});
    QCOMPARE(portalBases(plugin), Defaults);
}

void tst_Settings::initReadsAgain()
{
    TamselPlugin plugin;
    // This first call finds no file, so the values checked below can only come from the second
    // call.
    QVERIFY(plugin.init());
    writeSettings("[Tamsel]\nTeacherProUrl=https://new.school.test\nAllowedOrigins=https://sso.school.test\n");

    QVERIFY(plugin.init());
    QCOMPARE(portalBases(plugin), withTeacherPro("https://new.school.test"));
    QCOMPARE(originsServed(plugin), QStringList{"https://sso.school.test"});
}


// QTEST_MAIN creates the application object that applicationDirPath() needs. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
