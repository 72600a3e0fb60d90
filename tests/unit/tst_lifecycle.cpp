// Settings, window creation and the operations that do nothing.
#include "pluginfixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QtTest>

namespace {

const QString TeacherPre = QStringLiteral("https://teacher.pre.tamsel.example");
const QString StudentPre = QStringLiteral("https://student.pre.tamsel.example");
const QString TeacherPro = QStringLiteral("https://teacher.tamsel.example");
const QString StudentPro = QStringLiteral("https://student.tamsel.example");

QString settingsPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/MeetConfig.ini");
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

} // namespace

class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(settingsPath()); }

    void initReadsSettings_data();
    void initReadsSettings();
    void initReadsAgain();
    void createWidget();
    void closeWidget();
    void idleOperationsChangeNothing();
};

void tst_Lifecycle::initReadsSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("bases");

    QTest::newRow("no settings file") << QByteArray()
                                      << QStringList{TeacherPre, StudentPre, TeacherPro, StudentPro};
    QTest::newRow("only the student production base")
        << QByteArray("[Tamsel]\nStudentProUrl=https://s.school.test\n")
        << QStringList{TeacherPre, StudentPre, TeacherPro, "https://s.school.test"};
    QTest::newRow("key with an empty value")
        << QByteArray("[Tamsel]\nTeacherPreUrl=\nTeacherProUrl=http://t.school.test:8080\n")
        << QStringList{TeacherPre, StudentPre, "http://t.school.test:8080", StudentPro};
    QTest::newRow("all four, used unchecked")
        << QByteArray("[Tamsel]\nTeacherPreUrl=a\nStudentPreUrl=b\nTeacherProUrl=c\nStudentProUrl=d\n")
        << QStringList{"a", "b", "c", "d"};
    QTest::newRow("keys outside the group")
        << QByteArray("TeacherProUrl=x\n[Other]\nStudentProUrl=y\n")
        << QStringList{TeacherPre, StudentPre, TeacherPro, StudentPro};
}

void tst_Lifecycle::initReadsSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, bases);

    if (!file.isNull()) {
        QFile settings(settingsPath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(file);
    }
    TamselPlugin plugin;
    QVERIFY(plugin.init());
    QCOMPARE(portalBases(plugin), bases);
}

void tst_Lifecycle::initReadsAgain()
{
    TamselPlugin plugin;
    QVERIFY(plugin.init());
    QFile settings(settingsPath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Tamsel]\nTeacherProUrl=https://new.school.test\n");
    settings.close();

    QVERIFY(plugin.init());
    QCOMPARE(portalBases(plugin).at(2), QStringLiteral("https://new.school.test"));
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
