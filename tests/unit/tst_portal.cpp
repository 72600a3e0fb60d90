// Opening the portal: start, the getToken exchange and the portal address.
#include "pluginfixture.h"

#include <QtTest>

namespace {

const QString Query = QStringLiteral(
    "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime=&user=%7B%7D&lang=&env=");

} // namespace

class tst_Portal : public QObject
{
    Q_OBJECT

private slots:
    void startAnnouncesBeforeOpening();
    void emptyReply();
    void fullReply();
    void address_data();
    void address();
    void noHostChannel();
    void notAWindow();
    void openedAgain();
};

void tst_Portal::startAnnouncesBeforeOpening()
{
    PluginFixture fixture;
    QStringList seen;
    QWidget *announced = nullptr;
    QObject::connect(&fixture.plugin, &IToolPlugin::widgetShowed, [&](QWidget *window) {
        announced = window;
        seen << "widgetShowed url=" + window->property("url").toString();
    });
    // The host answers from inside its own start call, after the window was announced.
    fixture.host.onRequest = [&] {
        seen << "getToken url=" + announced->property("url").toString();
    };

    QVERIFY(!fixture.plugin.m_bStarted);
    fixture.plugin.start();
    seen << "returned";
    QScopedPointer<QWidget> owner(announced);

    QCOMPARE(seen, QStringList({"widgetShowed url=", "getToken url=", "returned"}));
    QCOMPARE(jsonText(fixture.host.requests.value(0)), R"({"type":"getToken"})");
    QCOMPARE(fixture.host.requests.size(), 1);
    QCOMPARE(announced->parent(), nullptr);
    QVERIFY(fixture.plugin.m_bStarted);
    QCOMPARE(announced->property("url").toString(), "https://teacher.tamsel.example" + Query + "product");
}

void tst_Portal::emptyReply()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.startTeacher();
    QCOMPARE(view->url(), "https://teacher.tamsel.example" + Query + "product");
    QCOMPARE(view->property("participant").toJsonObject(), QJsonObject());
    QCOMPARE(view->property("participant").userType(), int(QMetaType::QJsonObject));
    QCOMPARE(view->property("WexaAppID"), QVariant(QString()));
    QCOMPARE(view->property("MeetingID"), QVariant(QString()));
}

void tst_Portal::fullReply()
{
    PluginFixture fixture;
    fixture.host.reply = jsonObject(R"({"appid":"app-7","conferenceId":"conf 9","token":"tok",
        "expire":"1700000000","lang":"de","env":"product","user":{"id":"u1"},"extra":true})");
    PluginWebView *view = fixture.startTeacher();

    QCOMPARE(view->url(), QStringLiteral("https://teacher.tamsel.example?channel=quorvia"
                                         "&wexaAppId=app-7&conferenceId=conf 9&token=tok"
                                         "&expireTime=1700000000"
                                         "&user=%7B%22id%22%3A%22u1%22%7D&lang=de&env=product"));
    QCOMPARE(jsonText(view->property("participant").toJsonObject()), R"({"id":"u1"})");
    QCOMPARE(view->property("WexaAppID").toString(), "app-7");
    QCOMPARE(view->property("MeetingID").toString(), "conf 9");
}

void tst_Portal::address_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("lessonCode");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("url");

    const QString teacherPro = "https://teacher.tamsel.example";
    const QString studentPro = "https://student.tamsel.example/quick-join/";
    const QString teacherPre = "https://teacher.pre.tamsel.example";
    const QString studentPre = "https://student.pre.tamsel.example/quick-join/";

    QTest::newRow("host true for a student window")
        << false << "L1" << R"({"host":true})" << teacherPro + Query + "product";
    QTest::newRow("host false after start")
        << true << "" << R"({"host":false})" << studentPro + Query + "product";
    QTest::newRow("host as a string") << true << "" << R"({"host":"true"})" << studentPro + Query + "product";
    QTest::newRow("host as a number") << true << "" << R"({"host":1})" << studentPro + Query + "product";
    QTest::newRow("host absent on a student window")
        << false << "L1" << "{}" << studentPro + "L1" + Query + "product";
    QTest::newRow("env pre-release") << true << "" << R"({"env":"pre"})" << teacherPre + Query + "pre";
    QTest::newRow("env product in capitals")
        << true << "" << R"({"env":"PRODUCT"})" << teacherPre + Query + "PRODUCT";
    QTest::newRow("env empty") << false << "L1" << R"({"env":""})" << studentPre + "L1" + Query;
    QTest::newRow("env as a number") << true << "" << R"({"env":5})" << teacherPre + Query;
    QTest::newRow("expire as a number")
        << true << "" << R"({"expire":3600,"expireTime":"x"})" << teacherPro + Query + "product";
    QTest::newRow("token with reserved characters")
        << true << "" << R"({"token":"a+b/c=d e-._~Z9"})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=a%2Bb%2Fc%3Dd%20e-._~Z9"
                        "&expireTime=&user=%7B%7D&lang=&env=product";
    QTest::newRow("user with non-ASCII text")
        << true << "" << R"({"user":{"name":"Zoë 李"}})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime="
                        "&user=%7B%22name%22%3A%22Zo%C3%AB%20%E6%9D%8E%22%7D&lang=&env=product";
    QTest::newRow("user not an object") << true << "" << R"({"user":"bob"})" << teacherPro + Query + "product";
    QTest::newRow("lesson code of unreserved characters")
        << false << "Ab-9._~" << "{}" << studentPro + "Ab-9._~" + Query + "product";
    // The code comes from other participants: it stays one path segment of the join path.
    QTest::newRow("lesson code that would change the address")
        << false << "../x?token=evil#frag&a=%" << "{}"
        << studentPro + "..%2Fx%3Ftoken%3Devil%23frag%26a%3D%25" + Query + "product";
}

void tst_Portal::address()
{
    QFETCH(bool, started);
    QFETCH(QString, lessonCode);
    QFETCH(QString, reply);
    QFETCH(QString, url);

    PluginFixture fixture;
    fixture.host.reply = jsonObject(reply.toUtf8().constData());
    PluginWebView *view = nullptr;
    if (started) {
        view = fixture.startTeacher();
    } else {
        view = fixture.createWindow();
        view->setProperty("LessonCode", lessonCode);
        fixture.plugin.loadPortal(view);
    }
    QCOMPARE(view->url(), url);
    QCOMPARE(fixture.host.requests.size(), 1);
}

void tst_Portal::noHostChannel()
{
    PluginFixture fixture;
    fixture.plugin.m_pHost = nullptr;
    QSignalSpy shown(&fixture.plugin, &IToolPlugin::widgetShowed);
    PluginWebView *view = fixture.startTeacher();

    QVERIFY(view);
    QCOMPARE(shown.count(), 1);
    QVERIFY(fixture.plugin.m_bStarted);
    QVERIFY(view->url().isEmpty());
    QVERIFY(view->property("participant").isNull());
    QCOMPARE(fixture.host.requests.size(), 0);
}

void tst_Portal::notAWindow()
{
    PluginFixture fixture;
    QWidget other;
    fixture.plugin.loadPortal(&other);
    fixture.plugin.loadPortal(nullptr);
    QCOMPARE(fixture.host.requests.size(), 0);
    QVERIFY(other.property("participant").isNull());
}

void tst_Portal::openedAgain()
{
    PluginFixture fixture;
    fixture.host.reply = jsonObject(R"({"appid":"a1","conferenceId":"c1","user":{"n":1},"token":"t1"})");
    PluginWebView *view = fixture.startTeacher();
    fixture.host.reply = jsonObject(R"({"token":"t2","env":"pre"})");
    fixture.plugin.loadPortal(view);

    QCOMPARE(fixture.host.requests.size(), 2);
    QCOMPARE(view->property("participant").toJsonObject(), QJsonObject());
    QCOMPARE(view->property("WexaAppID").toString(), QString());
    QCOMPARE(view->property("MeetingID").toString(), QString());
    QCOMPARE(view->url(), QStringLiteral("https://teacher.pre.tamsel.example?channel=quorvia"
                                         "&wexaAppId=&conferenceId=&token=t2&expireTime="
                                         "&user=%7B%7D&lang=&env=pre"));
}

QTEST_MAIN(tst_Portal)
#include "tst_portal.moc"
