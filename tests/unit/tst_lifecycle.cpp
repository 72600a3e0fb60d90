// Settings, window creation and the operations that do nothing.
#include "logcapture.h"
#include "pluginfixture.h"
#include "portalsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString TeacherPre = QStringLiteral("https://teacher.pre.tamsel.example");
const QString StudentPre = QStringLiteral("https://student.pre.tamsel.example");
const QString TeacherPro = QStringLiteral("https://teacher.tamsel.example");
const QString StudentPro = QStringLiteral("https://student.tamsel.example");
const QStringList Defaults{TeacherPre, StudentPre, TeacherPro, StudentPro};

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

// The base a window is pointed at, for each side and environment, in the order
// teacher pre-release, student pre-release, teacher production, student production.
QStringList portalBases(TamselPlugin &plugin)
{
    FakeHost host;
    IToolHost *previous = plugin.m_pHost;
    plugin.m_pHost = &host;
    QStringList bases;
    for (const char *env : {"pre", "pre", "product", "product"}) {
        const bool teacher = bases.size() % 2 == 0;
        host.reply = QJsonObject{{"env", env}, {"host", teacher}};
        QScopedPointer<QWidget> window(plugin.createWidget());
        plugin.loadPortal(window.data());
        QString url = window->property("url").toString();
        url.truncate(url.indexOf(teacher ? QStringLiteral("?") : QStringLiteral("/quick-join/")));
        bases << url;
    }
    plugin.m_pHost = previous;
    return bases;
}

// The origins a window's bridge is told to serve besides the portal's own.
QStringList originsServed(TamselPlugin &plugin)
{
    FakeHost host;
    IToolHost *previous = plugin.m_pHost;
    plugin.m_pHost = &host;
    QScopedPointer<QWidget> window(plugin.createWidget());
    plugin.loadPortal(window.data());
    plugin.m_pHost = previous;
    return window->property("tamsel:allowedOrigins").toStringList();
}

} // namespace

class tst_Lifecycle : public QObject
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
    void createWidget();
    void closeWidget();
    void closeWidgetIgnoresForeignWindow_data();
    void closeWidgetIgnoresForeignWindow();
    void idleOperationsChangeNothing();

private:
    void writeSettings(const QByteArray &text);

    QScopedPointer<QTemporaryDir> m_folder;
    QString m_file;
};

void tst_Lifecycle::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath(QStringLiteral("MeetConfig.ini"));
    qputenv(SettingsVariable, m_file.toLocal8Bit());
}

void tst_Lifecycle::cleanup()
{
    qunsetenv(SettingsVariable);
    m_folder.reset();
}

void tst_Lifecycle::writeSettings(const QByteArray &text)
{
    QFile settings(m_file);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    QCOMPARE(settings.write(text), text.size());
}

void tst_Lifecycle::settingsPath_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("path");

    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
    QTest::newRow("variable unset: beside the executable") << QByteArray() << beside;
    QTest::newRow("variable empty: beside the executable") << QByteArray("") << beside;
    QTest::newRow("variable set: the file it names")
        << QByteArray("/srv/classroom/tamsel.ini") << QStringLiteral("/srv/classroom/tamsel.ini");
}

void tst_Lifecycle::settingsPath()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, path);

    setVariable(SettingsVariable, variable);
    QCOMPARE(PortalSettings::path(), path);
}

void tst_Lifecycle::initReadsSettings_data()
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

void tst_Lifecycle::initReadsSettings()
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

void tst_Lifecycle::allowedOrigins_data()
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

void tst_Lifecycle::allowedOrigins()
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

void tst_Lifecycle::missingFileSaidOnce()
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

void tst_Lifecycle::unreadableFileSaidOnce()
{
    // A folder where the file should be: as root, permissions would not stop a read.
    QVERIFY(QDir().mkdir(m_file));
    TamselPlugin plugin;
    LogCapture log;
    QVERIFY(plugin.init());
    QVERIFY(plugin.init());
    QCOMPARE(log.lines, QStringList{"settings file " + m_file
                                    + " cannot be read - built-in values for what it does not give"});
    QCOMPARE(portalBases(plugin), Defaults);
}

void tst_Lifecycle::initReadsAgain()
{
    TamselPlugin plugin;
    QVERIFY(plugin.init());
    writeSettings("[Tamsel]\nTeacherProUrl=https://new.school.test\nAllowedOrigins=https://sso.school.test\n");

    QVERIFY(plugin.init());
    QCOMPARE(portalBases(plugin), withTeacherPro("https://new.school.test"));
    QCOMPARE(originsServed(plugin), QStringList{"https://sso.school.test"});
}

void tst_Lifecycle::createWidget()
{
    PluginFixture fixture;
    QWidget *window = fixture.plugin.createWidget();
    QScopedPointer<QWidget> owner(window);

    auto *view = qobject_cast<PluginWebView *>(window);
    QVERIFY(view);
    QCOMPARE(window->parent(), nullptr);
    QCOMPARE(view->m_pHost, static_cast<IToolHost *>(&fixture.host));
    QVERIFY(view->url().isEmpty());
    QCOMPARE(fixture.host.requests.size(), 0);

    // Wired to both page handlers: a ready report and a change event each reach the host.
    PageCalls calls(view);
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    emit view->sig_ready(QJsonObject());
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded {}"});
    emit view->sig_business("onSomethingChanged", QJsonObject(), QString());
    QCOMPARE(sent.count(), 1);

    // A later window starts again as a student window whose page has not reported ready:
    // a change waits for it.
    QScopedPointer<QWidget> next(fixture.plugin.createWidget());
    auto *nextView = qobject_cast<PluginWebView *>(next.data());
    PageCalls nextCalls(nextView);
    fixture.plugin.recvData(next.data(), jsonObject(R"({"type":"change","data":{"items":[1]}})"));
    QCOMPARE(nextCalls.count(), 0);
    emit nextView->sig_ready(QJsonObject());
    QCOMPARE(nextCalls.all(), QStringList({"onSomethingAdded {}", R"(onSomethingChanged {"items":[1]})"}));
}

void tst_Lifecycle::closeWidget()
{
    PluginFixture fixture;
    QPointer<PluginWebView> view = fixture.createWindow();
    view->show();
    PageCalls calls(view);

    fixture.plugin.closeWidget(view);
    QCOMPARE(calls.all(), QStringList{"onSomethingRemoved "});
    // Closing is the host's affair: the window is neither hidden nor deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(calls.count(), 1);

    QWidget other;
    fixture.plugin.closeWidget(&other);
    fixture.plugin.closeWidget(nullptr);
    QCOMPARE(calls.count(), 1);
}

void tst_Lifecycle::closeWidgetIgnoresForeignWindow_data()
{
    QTest::addColumn<QString>("maker");

    QTest::newRow("the host's own view") << "host";
    QTest::newRow("another plugin's view") << "other plugin";
}

void tst_Lifecycle::closeWidgetIgnoresForeignWindow()
{
    QFETCH(QString, maker);

    PluginFixture fixture;
    TamselPlugin otherPlugin;
    QScopedPointer<PluginWebView> view(foreignWindow(maker, otherPlugin));
    PageCalls calls(view.data());
    LogCapture log;
    fixture.plugin.closeWidget(view.data());

    QCOMPARE(calls.count(), 0);
    QCOMPARE(log.lines, QStringList{"closeWidget ignored for a window the plugin did not create"});
    // The window's own plugin still closes it.
    if (maker == QLatin1String("other plugin")) {
        otherPlugin.closeWidget(view.data());
        QCOMPARE(calls.all(), QStringList{"onSomethingRemoved "});
    }
}

void tst_Lifecycle::idleOperationsChangeNothing()
{
    PluginFixture fixture;
    TamselPlugin &plugin = fixture.plugin;
    plugin.m_strTitle = QStringLiteral("Quiz");
    plugin.m_strLayer = QStringLiteral("board");
    plugin.m_fLeft = 1;
    plugin.m_fMaxHeight = 2;
    plugin.m_nZOrder = 3;
    PluginWebView *view = fixture.startTeacher();
    const QStringList bases = portalBases(plugin);

    // Everything the host and the windows can see of the plugin.
    auto state = [&] {
        QStringList seen{jsonText(plugin.data(view)), view->url()};
        for (const QByteArray &name : view->dynamicPropertyNames())
            seen << QString::fromLatin1(name) + '=' + view->property(name).toString();
        const QByteArray members(reinterpret_cast<const char *>(&plugin.m_nHostReserved1),
                                 reinterpret_cast<const char *>(&plugin.m_strLayer)
                                     - reinterpret_cast<const char *>(&plugin.m_nHostReserved1));
        seen << QString::fromLatin1(members.toHex()) << plugin.m_strLayer << plugin.m_strTitle
             << QString::number(quintptr(plugin.m_pHost));
        return seen;
    };
    const QStringList before = state();
    QList<QSharedPointer<QSignalSpy>> spies;
    const QMetaObject &meta = IToolPlugin::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        spies << QSharedPointer<QSignalSpy>::create(&plugin, meta.method(i));

    plugin.unInit();
    plugin.stop();
    plugin.setLocale(QLocale(QLocale::German));

    QCOMPARE(state(), before);
    QCOMPARE(portalBases(plugin), bases);
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
}

QTEST_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
