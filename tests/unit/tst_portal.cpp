// Opening the portal: start, the getToken exchange and the portal address.
#include "logcapture.h"
#include "pluginfixture.h"

#include <QtTest>

namespace {

// The query built from an empty host reply, cut off just before the env value so that each row can
// append its own. "user=%7B%7D" is the encoded empty object "{}". The other host values stand with
// nothing after "=", because a missing value keeps its key. Appending "product" gives the default
// query.
const QString Query = QStringLiteral(
    "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime=&user=%7B%7D&lang=&env=");

} // namespace

// Qt Test runs each private slot as a case, and a slot ending in "_data" first fills the table for
// the slot of the same name. Each case builds its own plugin and host, so no window or reply
// carries over to the next.
class tst_Portal : public QObject
{
    Q_OBJECT

private slots:
    void startAnnouncesBeforeOpening();
    void emptyReply();
    void fullReply();
    void address_data();
    void address();
    void addressLength_data();
    void addressLength();
    void noBaseBeforeInit();
    void noHostChannel();
    void notAWindow();
    void openedAgain();
    void staleTokenReplyDropped();
};

// Puts the signal, the host request and the return from start into one list, so the comparison
// checks their order too. The url noted at the first two is empty: the address can be set only
// once the host has answered.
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
        // Reading the announced window here makes the order matter: a request sent before the
        // signal would find a null pointer.
        seen << "getToken url=" + announced->property("url").toString();
    };

    QVERIFY(!fixture.plugin.m_bStarted);
    fixture.plugin.start();
    seen << "returned";
    // The window has no parent, so the test must delete it. Declared after the fixture, this
    // pointer deletes it before the plugin is destroyed.
    QScopedPointer<QWidget> owner(announced);

    QCOMPARE(seen, QStringList({"widgetShowed url=", "getToken url=", "returned"}));
    QCOMPARE(jsonText(fixture.host.requests.value(0)), R"({"type":"getToken"})");
    QCOMPARE(fixture.host.requests.size(), 1);
    QCOMPARE(announced->parent(), nullptr);
    QVERIFY(fixture.plugin.m_bStarted);
    // No event loop runs between start and this check, so the address must have been set inside
    // the start call itself. A reply without "env" counts as "product" and leads to the production
    // base.
    QCOMPARE(announced->property("url").toString(), "https://teacher.tamsel.example" + Query + "product");
}

void tst_Portal::emptyReply()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.startTeacher();
    QCOMPARE(view->url(), "https://teacher.tamsel.example" + Query + "product");
    QCOMPARE(view->property("participant").toJsonObject(), QJsonObject());
    // toJsonObject also gives an empty object for a property that was never set, so it takes the
    // type check to show that an object was stored.
    QCOMPARE(view->property("participant").userType(), int(QMetaType::QJsonObject));
    QCOMPARE(view->property("WexaAppID"), QVariant(QString()));
    QCOMPARE(view->property("MeetingID"), QVariant(QString()));
}

void tst_Portal::fullReply()
{
    PluginFixture fixture;
    // The names differ on the two sides: "appid" becomes wexaAppId and "expire" becomes
    // expireTime. A key the plugin does not know, here "extra", leaves no trace in the address.
    fixture.host.reply = jsonObject(R"({"appid":"app-7","conferenceId":"conf 9","token":"tok",
        "expire":"1700000000","lang":"de","env":"product","user":{"id":"u1"},"extra":true})");
    PluginWebView *view = fixture.startTeacher();

    QCOMPARE(view->url(), QStringLiteral("https://teacher.tamsel.example?channel=quorvia"
                                         "&wexaAppId=app-7&conferenceId=conf%209&token=tok"
                                         "&expireTime=1700000000"
                                         "&user=%7B%22id%22%3A%22u1%22%7D&lang=de&env=product"));
    QCOMPARE(jsonText(view->property("participant").toJsonObject()), R"({"id":"u1"})");
    QCOMPARE(view->property("WexaAppID").toString(), "app-7");
    // The properties keep the host's own text. Percent-encoding applies to the address alone,
    // where the same id reads "conf%209".
    QCOMPARE(view->property("MeetingID").toString(), "conf 9");
}

void tst_Portal::address_data()
{
    // True opens a teacher's window through start. False makes a plain window, sets the lesson
    // code on it and calls loadPortal, which gives a student's window unless the reply says
    // otherwise.
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("lessonCode");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("url");

    const QString teacherPro = "https://teacher.tamsel.example";
    const QString studentPro = "https://student.tamsel.example/quick-join/";
    const QString teacherPre = "https://teacher.pre.tamsel.example";
    const QString studentPre = "https://student.pre.tamsel.example/quick-join/";

    // A boolean "host" in the reply overrides the way the window was opened. Here a student's
    // window becomes a teacher's, and its code "L1" drops out of the address because the teacher
    // base takes no code.
    QTest::newRow("host true for a student window")
        << false << "L1" << R"({"host":true})" << teacherPro + Query + "product";
    QTest::newRow("host false after start")
        << true << "" << R"({"host":false})" << studentPro + Query + "product";
    // A "host" that is present but not a boolean counts as false, so even a started window goes to
    // the student base. Only when the key is absent does the window keep its own role.
    QTest::newRow("host as a string") << true << "" << R"({"host":"true"})" << studentPro + Query + "product";
    QTest::newRow("host as a number") << true << "" << R"({"host":1})" << studentPro + Query + "product";
    QTest::newRow("host absent on a student window")
        << false << "L1" << "{}" << studentPro + "L1" + Query + "product";
    QTest::newRow("env pre-release") << true << "" << R"({"env":"pre"})" << teacherPre + Query + "pre";
    // The comparison with "product" is exact. Any other value, be it capitals, an empty string or
    // a number, selects the pre-release base, while the query still carries the value as the host
    // sent it.
    QTest::newRow("env product in capitals")
        << true << "" << R"({"env":"PRODUCT"})" << teacherPre + Query + "PRODUCT";
    QTest::newRow("env empty") << false << "L1" << R"({"env":""})" << studentPre + "L1" + Query;
    QTest::newRow("env as a number") << true << "" << R"({"env":5})" << teacherPre + Query + "5";
    // Numbers read as their JSON text.
    QTest::newRow("numbers for ids, token, expiry and language")
        << true << "" << R"({"appid":7,"conferenceId":-12,"token":42,"expire":1.5,"lang":1e21,"expireTime":"x"})"
        << teacherPro + "?channel=quorvia&wexaAppId=7&conferenceId=-12&token=42&expireTime=1.5"
                        "&user=%7B%7D&lang=1e%2B21&env=product";
    // Null, booleans, arrays and objects are not turned into text: each key stays in the query
    // with an empty value.
    QTest::newRow("other types read as empty")
        << true << "" << R"({"appid":null,"conferenceId":true,"token":["t"],"expire":{},"lang":false})"
        << teacherPro + Query + "product";
    // Letters, digits and "-._~" pass unchanged and everything else is percent-encoded. A space
    // becomes "%20" and "+" becomes "%2B", so a reader that takes "+" for a space still gets the
    // right token.
    QTest::newRow("token with reserved characters")
        << true << "" << R"({"token":"a+b/c=d e-._~Z9"})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=a%2Bb%2Fc%3Dd%20e-._~Z9"
                        "&expireTime=&user=%7B%7D&lang=&env=product";
    // The user object goes in as compact JSON in UTF-8, then encoded byte by byte: "ë" is two
    // bytes, C3 AB, and "李" is three, E6 9D 8E.
    QTest::newRow("user with non-ASCII text")
        << true << "" << R"({"user":{"name":"Zoë 李"}})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime="
                        "&user=%7B%22name%22%3A%22Zo%C3%AB%20%E6%9D%8E%22%7D&lang=&env=product";
    QTest::newRow("user not an object") << true << "" << R"({"user":"bob"})" << teacherPro + Query + "product";

    // Host values are encoded like the token: none adds a key or ends the query.
    QTest::newRow("language that would add a token")
        << true << "" << R"({"lang":"en&token=evil"})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime=&user=%7B%7D"
                        "&lang=en%26token%3Devil&env=product";
    QTest::newRow("conference id that would start the fragment")
        << true << "" << R"({"conferenceId":"c#x","token":"t"})"
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=c%23x&token=t&expireTime=&user=%7B%7D"
                        "&lang=&env=product";
    // "env" is encoded like the rest but compared in its raw form: "pre+x y" is not "product", so
    // the base is the pre-release one.
    QTest::newRow("host values with & # = % + and space")
        << true << "" << R"({"appid":"a&b","expire":"1=2","lang":"50%","env":"pre+x y"})"
        << teacherPre + "?channel=quorvia&wexaAppId=a%26b&conferenceId=&token=&expireTime=1%3D2"
                        "&user=%7B%7D&lang=50%25&env=pre%2Bx%20y";
    // One mebibyte of characters that need no encoding stays well under the 2097152 character
    // limit, so these rows must come through whole.
    const QString mebibyte(1024 * 1024, QLatin1Char('T'));
    QTest::newRow("1 MiB token") << true << "" << QString(R"({"token":"%1"})").arg(mebibyte)
                                 << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=" + mebibyte
                                        + "&expireTime=&user=%7B%7D&lang=&env=product";
    QTest::newRow("1 MiB language of unreserved characters")
        << true << "" << QString(R"({"lang":"%1"})").arg(QString(mebibyte).replace('T', '~'))
        << teacherPro + "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime=&user=%7B%7D&lang="
                        + QString(mebibyte).replace('T', '~') + "&env=product";

    // The code comes from other participants: it stays one path segment of the join path.
    QTest::newRow("lesson code of unreserved characters")
        << false << "Ab-9._~" << "{}" << studentPro + "Ab-9._~" + Query + "product";
    // With no code the query follows the slash of the join path directly, and no segment is added.
    QTest::newRow("lesson code empty") << false << "" << "{}" << studentPro + Query + "product";
    // Browsers read "%2E" as a dot: the dots of these two codes are encoded twice.
    QTest::newRow("lesson code .") << false << "." << "{}" << studentPro + "%252E" + Query + "product";
    // A segment of two dots would climb out of the join path. Decoding "%252E%252E" once gives
    // "%2E%2E", which is still text and not a parent step.
    QTest::newRow("lesson code ..") << false << ".." << "{}" << studentPro + "%252E%252E" + Query + "product";
    // Three dots have no special meaning in a path, so this code needs no encoding at all.
    QTest::newRow("lesson code ...") << false << "..." << "{}" << studentPro + "..." + Query + "product";
    // The encoded slash keeps this in one segment, ".%2F..", which is not a dot segment as a
    // whole, so its dots stay as they are.
    QTest::newRow("lesson code ./..") << false << "./.." << "{}" << studentPro + ".%2F.." + Query + "product";
    QTest::newRow("lesson code a/b") << false << "a/b" << "{}" << studentPro + "a%2Fb" + Query + "product";
    QTest::newRow("lesson code a?b") << false << "a?b" << "{}" << studentPro + "a%3Fb" + Query + "product";
    QTest::newRow("lesson code a#b") << false << "a#b" << "{}" << studentPro + "a%23b" + Query + "product";
    QTest::newRow("lesson code a&b") << false << "a&b" << "{}" << studentPro + "a%26b" + Query + "product";
    QTest::newRow("lesson code a%b") << false << "a%b" << "{}" << studentPro + "a%25b" + Query + "product";
    // The percent sign is itself encoded, so a code that arrives already encoded is not decoded on
    // the way. The result equals that of the code ".".
    QTest::newRow("lesson code %2E") << false << "%2E" << "{}" << studentPro + "%252E" + Query + "product";
    QTest::newRow("lesson code a backslash") << false << "a\\b" << "{}" << studentPro + "a%5Cb" + Query + "product";
    QTest::newRow("lesson code space") << false << " " << "{}" << studentPro + "%20" + Query + "product";
    QTest::newRow("lesson code +") << false << "+" << "{}" << studentPro + "%2B" + Query + "product";
    QTest::newRow("lesson code non-ASCII")
        << false << "Zoë李" << "{}" << studentPro + "Zo%C3%AB%E6%9D%8E" + Query + "product";
    // Everything at once: the slash, "?", "=", "#", "&" and "%" are all encoded, and the real
    // query begins only after the code.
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
    // Whichever way the window was opened, the host is asked for a token exactly once.
    QCOMPARE(fixture.host.requests.size(), 1);
}

void tst_Portal::addressLength_data()
{
    QTest::addColumn<QString>("lessonCode");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("lines");

    const QString start = "https://student.tamsel.example/quick-join/";
    const QString end = "?channel=quorvia&wexaAppId=&conferenceId=&token=&expireTime=&user=%7B%7D&lang=&env=product";
    const int limit = 2 * 1024 * 1024;
    // Start and end take 42 and 90 characters, so 2097152 - 132 = 2097020 are left for the code.
    // Each "c" stays one character, which makes the address exactly as long as the limit.
    const QString fits(limit - start.size() - end.size(), QLatin1Char('c'));

    QTest::newRow("exactly the limit") << fits << "" << start + fits + end << QStringList();
    QTest::newRow("one character over")
        << fits + "c" << "" << ""
        << QStringList{"portal address not opened: 2097153 characters, over the 2097152 a web view loads"};
    // Encoding makes a byte three characters: the length counts what the view would get.
    QTest::newRow("3 MiB lesson code of one encoded character")
        << QString(1024 * 1024, QLatin1Char('/')) << "" << ""
        << QStringList{"portal address not opened: 3145860 characters, over the 2097152 a web view loads"};
    // The token's 3145728 characters plus 132 for the rest and 2 for "L1" make 3145862. The
    // expected line holds that number and nothing of the token.
    QTest::newRow("3 MiB token, never logged")
        << "L1" << QString(3 * 1024 * 1024, QLatin1Char('s')) << ""
        << QStringList{"portal address not opened: 3145862 characters, over the 2097152 a web view loads"};
}

// What the view cannot load is not given to it, and the log says why without content.
void tst_Portal::addressLength()
{
    QFETCH(QString, lessonCode);
    QFETCH(QString, token);
    QFETCH(QString, url);
    QFETCH(QStringList, lines);

    PluginFixture fixture;
    fixture.host.reply = QJsonObject{{"token", token}};
    PluginWebView *view = fixture.createWindow();
    view->setProperty("LessonCode", lessonCode);
    LogCapture log;
    fixture.plugin.loadPortal(view);

    // The sizes are compared first because a failure then prints two numbers. QVERIFY on the next
    // line reports just the expression, so megabytes of text stay out of the output.
    QCOMPARE(view->url().size(), url.size());
    QVERIFY(view->url() == url);
    QCOMPARE(log.lines, lines);
}

// Before init the bases are empty: that gives no relative address, only a line.
void tst_Portal::noBaseBeforeInit()
{
    // Declared before the plugin that points to it, so the host is destroyed after it.
    FakeHost host;
    host.reply = QJsonObject{{"token", "secret"}};
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    QSignalSpy shown(&plugin, &IToolPlugin::widgetShowed);
    LogCapture log;
    plugin.start();
    QScopedPointer<QWidget> window(shown.value(0).value(0).value<QWidget *>());

    // The token is requested even without a base: the refusal comes later, when the address is
    // built.
    QCOMPARE(host.requests.size(), 1);
    QCOMPARE(window->property("url").toString(), QString());
    QCOMPARE(log.lines, QStringList{"portal address not opened: no accepted portal base"});
}

// Without a host the window is still made and announced, and the plugin counts as started. It gets
// no address and no properties, since both come from a reply.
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

// A plain widget and a null pointer are both turned away before any request goes out.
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
    // The second reply lacks the user and both ids, so the first reply's values must be cleared,
    // not kept. The window also stays a teacher's, as this reply has no "host".
    QCOMPARE(view->property("participant").toJsonObject(), QJsonObject());
    QCOMPARE(view->property("WexaAppID").toString(), QString());
    QCOMPARE(view->property("MeetingID").toString(), QString());
    QCOMPARE(view->url(), QStringLiteral("https://teacher.pre.tamsel.example?channel=quorvia"
                                         "&wexaAppId=&conferenceId=&token=t2&expireTime="
                                         "&user=%7B%7D&lang=&env=pre"));
}

// The host answers the first add's request from a nested event loop in which a newer add
// for the same window arrives: the window ends with the newer add's code and reply alone.
void tst_Portal::staleTokenReplyDropped()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    const QJsonObject older = jsonObject(R"({"type":"add","data":{"data":{"lessonCode":"OLD"}}})");
    const QJsonObject newer = jsonObject(R"({"type":"add","data":{"data":{"lessonCode":"NEW"}}})");
    int requests = 0;
    fixture.host.onRequest = [&] {
        // The newer add makes a request of its own and so enters this function again. Returning
        // here ends the nesting after one level and lets that request take the reply set just
        // above the nested call.
        if (++requests > 1)
            return;
        fixture.host.reply = jsonObject(R"({"appid":"a-new","token":"t-new","user":{"n":2}})");
        fixture.plugin.recvData(view, newer);
        // Set after the nested delivery is over, so this is the reply the outer, older request
        // gets. Each of its values would show up in the checks below if it were used.
        fixture.host.reply = jsonObject(R"({"appid":"a-old","token":"t-old","env":"pre","host":true})");
    };
    LogCapture log;
    fixture.plugin.recvData(view, older);

    QCOMPARE(requests, 2);
    QCOMPARE(view->url(), QStringLiteral("https://student.tamsel.example/quick-join/NEW?channel=quorvia"
                                         "&wexaAppId=a-new&conferenceId=&token=t-new&expireTime="
                                         "&user=%7B%22n%22%3A2%7D&lang=&env=product"));
    QCOMPARE(view->property("WexaAppID").toString(), "a-new");
    QCOMPARE(view->property("participant").toJsonObject(), jsonObject(R"({"n":2})"));
    QCOMPARE(view->property("Message").toJsonObject(), newer);
    QVERIFY(log.lines.contains("dropped a token reply: the window was given a newer address meanwhile"));

    // The older reply's "host" did not make the window a teacher's: it replays the add.
    PageCalls calls(view);
    // The signal stands for the page reporting ready.
    emit view->sig_ready(QJsonObject());
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded " + jsonText(newer)});
}

// The macro supplies main with an application object, which widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_Portal)
#include "tst_portal.moc"
