// The dev host's classroom against the real plugin module in engine-less windows.
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "fakeportal.h"
#include "classroom/hostsettings.h"
#include "jsontext.h"
#include "lesson/lessonreplay.h"
#include "lesson/lessonrunner.h"
#include "lesson/lessonscript.h"
#include "classroom/pluginmodule.h"
#include "classroom/portalconfig.h"
#include "stage.h"
#include "trafficlines.h"
#include "traffic/trafficlog.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The teacher's add message as a student's page must receive it, compared as text. The keys stand
// in alphabetical order because QJsonObject writes them that way.
const char *const AddMessage =
    R"({"data":{"data":{"lessonCode":"LESSON"},"items":[{"eventData":{"type":"temporary_question_event","version":1},"eventName":"ZavBusinessEvent"}],"title":"Quick question"},"type":"add"})";

// Both %1 are filled by the one arg(): item(1) gives question "Q1" and revision 1, the text
// expected for what publish(1) sends.
QString item(int revision)
{
    return QStringLiteral(R"({"options":["yes","no"],"question":"Q%1","revision":%1})").arg(revision);
}

// The list stands for one call to the page. changed({1, 2}) is a single call with two items, while
// changed({1}) followed by changed({2}) is two calls, and the cases depend on that difference.
QString changed(const QList<int> &revisions)
{
    QStringList items;
    for (int revision : revisions)
        items.append(item(revision));
    return QStringLiteral(R"(onSomethingChanged {"items":[%1]})").arg(items.join(QLatin1Char(',')));
}

QString added()
{
    return QStringLiteral("onSomethingAdded ") + QLatin1String(AddMessage);
}

} // namespace

// The plugin module is loaded once for the whole run, while log, classroom and portal are made
// afresh for each case. Most cases open a lesson, act through the fake portal and then compare the
// calls that portal noted for each window, or the rows of the traffic log.
class tst_Classroom : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around each case and each data row.
    void initTestCase();
    void init();
    void cleanup();

    void tokenReplyPerWindow();
    void portalBasesReachThePlugin_data();
    void portalBasesReachThePlugin();
    void tokenRequestOutsideAHostCall();
    void startsOneTeacherWindow();
    void framesNameTheParticipants();
    void frameMenuActsOnItsWindow_data();
    void frameMenuActsOnItsWindow();
    void relaysTheLesson();
    void catchesUp_data();
    void catchesUp();
    void answersGoToTheTeacher();
    void studentPageClosesItself();
    void endsTheQuestion();
    void pageReportsComeBeforeTheirConsequences();
    void changeLeavesBeforeItsTrafficRow();
    void replayWaitsForThePage();

    void stopsAtTheFailingStep_data();
    void stopsAtTheFailingStep();

private:
    void openLesson(int students);
    void publish(int revision);

    PluginModule m_module;
    // Owned by the test: init makes all three, cleanup deletes them, and a case that replaces one
    // must delete the old one itself.
    TrafficLog *m_traffic = nullptr;
    Classroom *m_classroom = nullptr;
    FakePortal *m_portal = nullptr;
};

// A failure here makes Qt Test skip all the cases, since none can run without the plugin.
void tst_Classroom::initTestCase()
{
    QVERIFY2(m_module.load(QStringLiteral(TAMSEL_MODULE_PATH)), qPrintable(m_module.errorString()));
}

// The log comes first because classroom and portal are both handed its pointer. The settings name
// two students; a case that opens more seats relies on the names made up for the rest.
void tst_Classroom::init()
{
    HostSettings settings;
    settings.appId = QStringLiteral("app");
    settings.conferenceId = QStringLiteral("room");
    settings.token = QStringLiteral("secret-token");
    settings.expire = QStringLiteral("1700000000");
    settings.teacher = jsonObject(R"({"id":"t","name":"Tess"})");
    settings.students = jsonArray(R"([{"id":"s1","name":"Ada"},{"id":"s2","name":"Ben"}])");
    m_traffic = new TrafficLog;
    m_classroom = new Classroom(settings, m_traffic);
    QVERIFY(m_classroom->attach(m_module.plugin()));
    m_portal = new FakePortal(m_classroom, m_traffic);
}

void tst_Classroom::cleanup()
{
    // Windows go first, while classroom and portal still exist; the log goes last, since both were
    // given it. A null teacher window is fine to delete.
    delete m_classroom->seats()->teacherWindow();
    for (QWidget *window : m_classroom->seats()->studentWindows())
        delete window;
    delete m_portal;
    delete m_classroom;
    delete m_traffic;
    // Windows the plugin or the host deleted later go now, before the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The variable belongs to the process, so without this a portal address set in one case would
    // still be there for the next.
    qunsetenv(PortalConfig::Variable);
}

// Brings a lesson to a settled state: open, and with the add message delivered to each student's
// page. Cases can then count calls from a known start: "loaded" and the add.
void tst_Classroom::openLesson(int students)
{
    m_classroom->addSeats(students);
    m_classroom->start();
    // The relay may report the lesson open before the student pages have loaded, hence the second
    // wait for each page.
    QTRY_VERIFY_WITH_TIMEOUT(m_classroom->relay()->isLessonOpen(), 2000);
    for (QWidget *window : m_classroom->seats()->studentWindows())
        QTRY_VERIFY_WITH_TIMEOUT(m_portal->calls(window).contains(added()), 2000);
}

// Publishes "Q1", "Q2" and so on, and returns once the relay holds the change. The revision is not
// passed to the portal, so callers must count up from 1 for item() to match. Student pages may
// still be without the change; cases wait for those themselves.
void tst_Classroom::publish(int revision)
{
    // Taken before publishing, so that exactly one new change is waited for.
    const int before = m_classroom->relay()->changes().size();
    m_portal->publish(m_classroom->seats()->teacherWindow(), QStringLiteral("Q%1").arg(revision),
                      {QStringLiteral("yes"), QStringLiteral("no")});
    QTRY_COMPARE_WITH_TIMEOUT(m_classroom->relay()->changes().size(), before + 1, 2000);
}

void tst_Classroom::tokenReplyPerWindow()
{
    openLesson(2);
    // What all windows share; only the user differs, so a reply built for the wrong window shows
    // up in the comparison.
    const QString query = QStringLiteral(
        "?channel=quorvia&wexaAppId=app&conferenceId=room&token=secret-token&expireTime=1700000000"
        "&user=%1&lang=en&env=product");
    // The participant as percent-encoded JSON: user("t", "Tess") is {"id":"t","name":"Tess"}. Only
    // one arg() may run on the template, since a later one would take the %22 in this text for a
    // place marker.
    const auto user = [](const char *id, const char *name) {
        return QLatin1String("%7B%22id%22%3A%22") + QLatin1String(id)
               + QLatin1String("%22%2C%22name%22%3A%22") + QLatin1String(name) + QLatin1String("%22%7D");
    };
    QStringList urls;
    for (QWidget *window : {m_classroom->seats()->teacherWindow(), m_classroom->seats()->studentWindow(1),
                            m_classroom->seats()->studentWindow(2)})
        urls.append(window->property("url").toString());
    // The teacher opens the bare portal address, the students the join path with the lesson code
    // that came with the add message.
    QCOMPARE(urls, QStringList({
                       QStringLiteral("https://teacher.tamsel.example") + query.arg(user("t", "Tess")),
                       QStringLiteral("https://student.tamsel.example/quick-join/LESSON")
                           + query.arg(user("s1", "Ada")),
                       QStringLiteral("https://student.tamsel.example/quick-join/LESSON")
                           + query.arg(user("s2", "Ben")),
                   }));
}

void tst_Classroom::portalBasesReachThePlugin_data()
{
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QStringList>("addresses");

    // The slash at the end of a base is dropped, so that neither "/?channel" nor "//quick-join"
    // appears.
    QTest::newRow("one portal being written")
        << "http://localhost:8080/" << "http://localhost:8080/"
        << QStringList({"http://localhost:8080?channel=quorvia", "http://localhost:8080/quick-join/LESSON?channel=quorvia"});
    // A path in the base is kept, and each side gets its own base.
    QTest::newRow("a portal for each side")
        << "https://t.example/app" << "http://127.0.0.1:9000"
        << QStringList({"https://t.example/app?channel=quorvia", "http://127.0.0.1:9000/quick-join/LESSON?channel=quorvia"});
}

// The bases go to the plugin's init in a settings file of the dev host's own.
void tst_Classroom::portalBasesReachThePlugin()
{
    QFETCH(QString, teacher);
    QFETCH(QString, student);
    QFETCH(QStringList, addresses);

    PortalConfig config;
    QString problem;
    // The bases must be installed before the new classroom attaches the plugin; the classroom from
    // init() attached without them and is therefore replaced.
    QVERIFY2(config.install(PortalBases{teacher, student}, &problem), qPrintable(problem));
    // The portal was made for the old classroom, so it goes first. The log is kept and handed to
    // both successors.
    delete m_portal;
    delete m_classroom;
    m_classroom = new Classroom(HostSettings(), m_traffic);
    QVERIFY(m_classroom->attach(m_module.plugin()));
    m_portal = new FakePortal(m_classroom, m_traffic);
    openLesson(1);

    QStringList opened;
    // Cuts each address at the first "&", leaving the base, the path and the first query item; the
    // participant and token are another case's matter.
    for (QWidget *window : {m_classroom->seats()->teacherWindow(), m_classroom->seats()->studentWindow(1)})
        opened.append(window->property("url").toString().section(QLatin1Char('&'), 0, 0));
    QCOMPARE(opened, addresses);
}

void tst_Classroom::tokenRequestOutsideAHostCall()
{
    // The reply starts with an entry in it, so the empty object at the end shows that it was
    // cleared and not merely left alone.
    QJsonObject reply{{QStringLiteral("stale"), true}};
    m_classroom->host()->hostChannel()->request(jsonObject(R"({"type":"getToken"})"), reply);
    QCOMPARE(jsonText(reply), QStringLiteral("{}"));
}

void tst_Classroom::startsOneTeacherWindow()
{
    // The second start() must open nothing. The signal carries the window first and its name
    // second.
    QSignalSpy opened(m_classroom->seats(), &ClassroomSeats::windowOpened);
    m_classroom->start();
    m_classroom->start();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(1).toString(), QStringLiteral("teacher"));
    QCOMPARE(opened.at(0).at(0).value<QWidget *>(), m_classroom->seats()->teacherWindow());
}

void tst_Classroom::framesNameTheParticipants()
{
    // One seat more than the settings name: the third falls back to "Student 3".
    openLesson(3);
    QStringList titles;
    for (QWidget *window : {m_classroom->seats()->teacherWindow(), m_classroom->seats()->studentWindow(1),
                            m_classroom->seats()->studentWindow(2), m_classroom->seats()->studentWindow(3)})
        titles.append(m_classroom->seats()->windowTitle(window));
    QCOMPARE(titles, QStringList({QStringLiteral("teacher: Tess"), QStringLiteral("student 1: Ada"),
                                  QStringLiteral("student 2: Ben"), QStringLiteral("student 3: Student 3")}));
}

// The signal travels as SIGNAL() text, which fits a QByteArray column and can be handed to
// QSignalSpy as it is.
void tst_Classroom::frameMenuActsOnItsWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("Reload") << QStringLiteral("Reload") << QByteArray(SIGNAL(reloadRequested(QWidget *)));
    QTest::newRow("Open DevTools") << QStringLiteral("Open DevTools") << QByteArray(SIGNAL(devToolsRequested(QWidget *)));
}

void tst_Classroom::frameMenuActsOnItsWindow()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, signal);

    // A stage of its own with plain widgets: the menu needs no classroom and no plugin.
    Stage stage;
    stage.setWindowMinimumSize(QSize(40, 40));
    auto *first = new QWidget;
    auto *second = new QWidget;
    stage.addWindow(first, QStringLiteral("student 1"));
    stage.addWindow(second, QStringLiteral("student 2"));
    // The stage is not one of its own windows, so it has no menu to offer.
    QCOMPARE(stage.windowMenu(&stage), nullptr);
    // The second window is asked for, so a menu that acted on the first would be caught by the
    // last comparison.
    QMenu *menu = stage.windowMenu(second);
    QVERIFY(menu);
    QStringList texts;
    QAction *chosen = nullptr;
    for (QAction *item : menu->actions()) {
        texts.append(item->text());
        if (item->text() == action)
            chosen = item;
    }
    // This comparison also makes sure that chosen was found, before it is triggered below.
    QCOMPARE(texts, QStringList({QStringLiteral("Reload"), QStringLiteral("Open DevTools")}));

    QSignalSpy spy(&stage, signal.constData());
    QSignalSpy reload(&stage, &Stage::reloadRequested);
    QSignalSpy devTools(&stage, &Stage::devToolsRequested);
    chosen->trigger();
    // With both signals watched, a sum of 1 means the other action's signal stayed silent; the
    // next line says which one was sent.
    QCOMPARE(reload.count() + devTools.count(), 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QWidget *>(), second);
}

// With the pages already loaded, each change arrives as a call of its own: "loaded", the add and
// two changes make the four calls waited for.
void tst_Classroom::relaysTheLesson()
{
    openLesson(2);
    publish(1);
    publish(2);
    for (int number : {1, 2}) {
        QWidget *window = m_classroom->seats()->studentWindow(number);
        QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls(window).size(), 4, 2000);
        QCOMPARE(m_portal->calls(window),
                 QStringList({QStringLiteral("loaded"), added(), changed({1}), changed({2})}));
    }
    // Both texts go into one arg() call, so neither is searched for place markers. The relay's
    // published items must be the same two the pages were given.
    QCOMPARE(jsonText(LessonRunner::publishedItems(m_classroom)),
             QStringLiteral("[%1,%2]").arg(item(1), item(2)));
}

// How a student comes to need the lesson so far. The metatype declaration lets the enum be a
// column of test data.
enum class CatchUp { Join, Rejoin, RejoinWhileLoading };
Q_DECLARE_METATYPE(CatchUp)

void tst_Classroom::catchesUp_data()
{
    QTest::addColumn<CatchUp>("how");
    QTest::addColumn<int>("student");
    QTest::addColumn<QStringList>("calls");

    // Two seats are open, so the new student gets number 3. What was missed comes as one call with
    // both items, not as two calls.
    QTest::newRow("student joins mid-lesson")
        << CatchUp::Join << 3 << QStringList({QStringLiteral("loaded"), added(), changed({1, 2})});
    QTest::newRow("student rejoins after a reconnect")
        << CatchUp::Rejoin << 1 << QStringList({QStringLiteral("loaded"), added(), changed({1, 2})});
    // The third change falls into the time before the page is ready, so it joins the earlier two
    // in the same single call.
    QTest::newRow("change published while the page reloads")
        << CatchUp::RejoinWhileLoading << 1
        << QStringList({QStringLiteral("loaded"), added(), changed({1, 2, 3})});
}

void tst_Classroom::catchesUp()
{
    QFETCH(CatchUp, how);
    QFETCH(int, student);
    QFETCH(QStringList, calls);

    openLesson(2);
    publish(1);
    publish(2);
    QWidget *first = m_classroom->seats()->studentWindow(1);
    // Student 1 must have both changes before the calls are counted, or one arriving late would be
    // taken for part of the catching up.
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->items(first).size(), 2, 2000);
    // A rejoined student's list of calls goes on from the old one: after "loaded", the add and two
    // changes it stands at 4, so three more make 7 and mid(4) gives the new ones. A student
    // joining now starts at 0.
    const int earlier = student <= 2 ? m_portal->calls(m_classroom->seats()->studentWindow(student)).size() : 0;

    if (how == CatchUp::Join) {
        QCOMPARE(m_classroom->joinStudent(), student);
    } else if (how == CatchUp::Rejoin) {
        QVERIFY(m_classroom->rejoinStudent(student));
    } else {
        // The order matters: the page is held, then reloaded, and publish() returns only when the
        // relay has the change, so revision 3 is certain to exist before the page may finish
        // loading.
        m_portal->setHold(true);
        QVERIFY(m_classroom->rejoinStudent(student));
        publish(3);
        m_portal->setHold(false);
    }
    QWidget *window = m_classroom->seats()->studentWindow(student);
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls(window).size(), earlier + calls.size(), 2000);
    QCOMPARE(m_portal->calls(window).mid(earlier), calls);
    // However it caught up, the page must end with exactly the items the lesson has published,
    // none missing and none twice.
    QCOMPARE(m_portal->items(window), LessonRunner::publishedItems(m_classroom));
}

void tst_Classroom::answersGoToTheTeacher()
{
    openLesson(2);
    QWidget *teacher = m_classroom->seats()->teacherWindow();
    QWidget *other = m_classroom->seats()->studentWindow(2);
    // The state before the answer: the other student's calls must be the same afterwards, and the
    // teacher's exactly one more.
    const QStringList otherCalls = m_portal->calls(other);
    const int teacherCalls = m_portal->calls(teacher).size();

    m_portal->answer(m_classroom->seats()->studentWindow(1), 1, [](bool) {});
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls(teacher).size(), teacherCalls + 1, 2000);
    QCOMPARE(m_portal->calls(teacher).last(),
             QStringLiteral(R"(onSomethingChanged {"items":[{"answer":{"option":1}}]})"));
    QCOMPARE(m_portal->calls(other), otherCalls);
    // An answer is passed on but not recorded as a change of the lesson.
    QVERIFY(m_classroom->relay()->changes().isEmpty());
}

void tst_Classroom::studentPageClosesItself()
{
    openLesson(2);
    QWidget *window = m_classroom->seats()->studentWindow(1);
    // A QPointer turns null when the window is destroyed, so it can be checked after the deletion.
    QPointer<QWidget> leaving = window;
    QSignalSpy closed(m_classroom->seats(), &ClassroomSeats::windowClosed);
    m_portal->endQuestion(window);
    QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 2000);
    // The window may be gone by now: compare the pointer the signal carried, unread.
    QCOMPARE(*static_cast<QWidget *const *>(closed.at(0).at(0).constData()), window);
    // The seat is empty as soon as the close is announced, even if the window object itself lives
    // a little longer.
    QCOMPARE(m_classroom->seats()->studentWindow(1), nullptr);

    // One student leaving must not end the lesson: the next change still reaches the other page.
    publish(1);
    QWidget *staying = m_classroom->seats()->studentWindow(2);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls(staying).last(), changed({1}), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!leaving, 2000);
    QVERIFY(m_classroom->relay()->isLessonOpen());
}

void tst_Classroom::endsTheQuestion()
{
    openLesson(2);
    // Guarded pointers, because the windows are to be seen alive after the lesson ends and gone
    // after the deferred deletes.
    QPointer<QWidget> teacher = m_classroom->seats()->teacherWindow();
    QVector<QPointer<QWidget>> students;
    for (QWidget *window : m_classroom->seats()->studentWindows())
        students.append(window);
    QSignalSpy closed(m_classroom->seats(), &ClassroomSeats::windowClosed);
    QSignalSpy lessonClosed(m_classroom->relay(), &LessonRelay::lessonClosed);
    const int before = m_traffic->entries().size();

    // Emitted as the teacher's page would report it. Everything up to the closing of the lesson
    // happens inside this emit, which is why the comparisons below do not wait.
    emit qobject_cast<PluginWebView *>(teacher.data())->sig_business(QStringLiteral("onSomethingRemoved"),
                                                                     QJsonObject(), QString());
    QCOMPARE(trafficLines(*m_traffic, before), endOfLessonLines());
    QCOMPARE(lessonClosed.count(), 1);
    QVERIFY(!m_classroom->relay()->isLessonOpen());
    QCOMPARE(m_classroom->seats()->teacherWindow(), nullptr);
    QVERIFY(m_classroom->seats()->studentWindows().isEmpty());
    QList<QWidget *> closedWindows;
    for (const QList<QVariant> &arguments : qAsConst(closed))
        closedWindows.append(arguments.at(0).value<QWidget *>());
    // Students close in seat order and the teacher last, so the window that ended the question
    // outlives its own signal's handling.
    QCOMPARE(closedWindows, QList<QWidget *>({students.at(0), students.at(1), teacher.data()}));
    // Each student page was told, and no window is gone yet: all are deleted later.
    for (const QPointer<QWidget> &student : qAsConst(students)) {
        QVERIFY(student);
        QCOMPARE(m_portal->calls(student).last(), QStringLiteral("onSomethingRemoved"));
    }
    QVERIFY(teacher);

    // Carries out the deleteLater calls now, without going back to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!teacher);
    QVERIFY(!students.at(0));
    QVERIFY(!students.at(1));
}

void tst_Classroom::pageReportsComeBeforeTheirConsequences()
{
    // Holding the pages lets start() put its own rows in the log first; the rows counted from here
    // on then begin with the teacher page's ready report.
    m_portal->setHold(true);
    m_classroom->addSeats(1);
    m_classroom->start();
    const int before = m_traffic->entries().size();
    m_portal->setHold(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_portal->calls(m_classroom->seats()->studentWindow(1)).contains(added()), 2000);

    // What a page reports has to stand above what it sets off. The student's whole opening,
    // including its token request and reply, falls between the teacher's "data" and the teacher
    // page's own add, since it happens within that delivery.
    QCOMPARE(trafficLines(*m_traffic, before), QStringList({
                        QStringLiteral("page → plugin teacher ready"),
                        QStringLiteral("plugin → host teacher started"),
                        QStringLiteral("host → plugin teacher data"),
                        QStringLiteral("host → plugin student 1 createWidget"),
                        QStringLiteral("host → plugin student 1 recvData"),
                        QStringLiteral("plugin → host student 1 request"),
                        QStringLiteral("host → plugin student 1 reply"),
                        QStringLiteral("plugin → page teacher onSomethingAdded"),
                        QStringLiteral("page → plugin student 1 ready"),
                        QStringLiteral("plugin → page student 1 onSomethingAdded"),
                    }));
}

// The teacher's change reaches the students before its text is written for the traffic,
// and its row still stands where the change left, with the time and the text it had.
void tst_Classroom::changeLeavesBeforeItsTrafficRow()
{
    openLesson(2);
    // The first row the change can take; the rows of the opening lesson lie before it.
    const int before = m_traffic->endRow();
    QStringList whenDelivered;
    // Runs as each row is inserted, so it captures what the log held at the moment a student was
    // handed the change.
    connect(m_traffic, &TrafficLog::inserted, this, [&](int, const TrafficLog::Entry &entry) {
        if (entry.name == QLatin1String("recvData"))
            whenDelivered.append(trafficLines(*m_traffic, before).join(QLatin1String(", ")));
    });
    publish(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->items(m_classroom->seats()->studentWindow(2)).size(), 1, 2000);

    // Neither teacher row is there yet at either delivery, although both stand at the top in the
    // finished log below: they are inserted afterwards, above rows that already exist.
    QCOMPARE(whenDelivered, QStringList({
                                QStringLiteral("host → plugin student 1 recvData"),
                                QStringLiteral("host → plugin student 1 recvData, plugin → page student 1 "
                                               "onSomethingChanged, host → plugin student 2 recvData"),
                            }));
    QCOMPARE(trafficLines(*m_traffic, before), QStringList({
                        QStringLiteral("page → plugin teacher business onSomethingChanged"),
                        QStringLiteral("plugin → host teacher dataSended"),
                        QStringLiteral("host → plugin student 1 recvData"),
                        QStringLiteral("plugin → page student 1 onSomethingChanged"),
                        QStringLiteral("host → plugin student 2 recvData"),
                        QStringLiteral("plugin → page student 2 onSomethingChanged"),
                    }));
    // Row before + 1 is the teacher's dataSended, and before + 2 the first delivery to a student.
    const TrafficLog::Entry &sent = m_traffic->at(before + 1);
    QCOMPARE(sent.text, QStringLiteral(R"({"data":{"lessonCode":"LESSON"},"items":[%1],"title":"Quick question"})")
                            .arg(item(1)));
    // Though inserted later, the row carries the time at which the change left, so times do not
    // run backwards down the log.
    QVERIFY(sent.msecs <= m_traffic->at(before + 2).msecs);
}

// When the portal starts to hold back page loads: not at all, before the script runs, or once the
// teacher's page has opened the lesson.
enum class Hold { Never, FromTheStart, OnceTheLessonOpens };
Q_DECLARE_METATYPE(Hold)

// Changes that reached a ready page in the recording: played back while the page still
// loads, they wait for its ready report, and the page gets one call a change, as recorded.
void tst_Classroom::replayWaitsForThePage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.jsonl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The payload is a string holding JSON, not a nested object, and it must reach the page with
    // this same text.
    const QString add = QStringLiteral(R"({"data":{"data":{"lessonCode":"L1"},"items":[]},"type":"add"})");
    // In the recording the page is ready at 5, before the changes at 10 and 20. In the replay it
    // is not, which is the conflict this case is about.
    const QList<QJsonObject> lines{
        {{"time", 0}, {"crossing", "host-to-plugin"}, {"window", "student 1"}, {"call", "recvData"}, {"payload", add}},
        {{"time", 5}, {"crossing", "page-to-plugin"}, {"window", "student 1"}, {"call", "ready"}, {"payload", "{}"}},
        {{"time", 10}, {"crossing", "host-to-plugin"}, {"window", "student 1"}, {"call", "recvData"},
         {"payload", R"({"data":{"items":[1]},"type":"change"})"}},
        {{"time", 20}, {"crossing", "host-to-plugin"}, {"window", "student 1"}, {"call", "recvData"},
         {"payload", R"({"data":{"items":[2]},"type":"change"})"}},
    };
    // One object a line: the compact form has no line breaks of its own.
    for (const QJsonObject &line : lines)
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Closing writes out what is still buffered, so the replay reads the whole file.
    file.close();

    LessonReplay replay(m_classroom);
    QString problem;
    QVERIFY2(replay.load(path, &problem), qPrintable(problem));
    // Must come before play(), or the student's page could load in time and nothing would have to
    // wait.
    m_portal->setHold(true);
    replay.play(1.0);
    QTRY_VERIFY_WITH_TIMEOUT(m_classroom->seats()->studentWindow(1), 2000);
    QWidget *student = m_classroom->seats()->studentWindow(1);
    // Past every delivery's recorded time, with the page still loading.
    QTest::qWait(100);
    // Once released, the page gets the two changes as two calls. A student catching up in a live
    // lesson gets them in one, so the replay must not take that path.
    m_portal->setHold(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_portal->calls(student),
                              QStringList({QStringLiteral("loaded"), QStringLiteral("onSomethingAdded ") + add,
                                           QStringLiteral(R"(onSomethingChanged {"items":[1]})"),
                                           QStringLiteral(R"(onSomethingChanged {"items":[2]})")}),
                              2000);
}

// Messages have the form "step N (name): reason", with steps counted from 1. In each script the
// failing step is the last one, which the check on started steps relies on.
void tst_Classroom::stopsAtTheFailingStep_data()
{
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");

    QTest::newRow("publish before the lesson opens")
        << Hold::Never << QByteArray(R"({"steps":[{"do":"publish","question":"Q","options":[]}]})")
        << QStringLiteral("step 1 (publish): no open lesson to publish in");
    // Only one seat is added, so student 5 has no window even after a successful start.
    QTest::newRow("answer from a seat without a window")
        << Hold::Never << QByteArray(R"({"steps":[{"do":"start"},{"do":"answer","student":5,"option":0}]})")
        << QStringLiteral("step 2 (answer): student 5 has no window");
    QTest::newRow("rejoin with no lesson open")
        << Hold::Never << QByteArray(R"({"steps":[{"do":"rejoin","student":1}]})")
        << QStringLiteral("step 1 (rejoin): student 1 cannot rejoin: no such seat or no open lesson");
    // With the page held from the start the lesson cannot open, and the step's own timeout of 200
    // ms ends the wait.
    QTest::newRow("teacher page that never loads")
        << Hold::FromTheStart << QByteArray(R"({"steps":[{"do":"start","timeout":200}]})")
        << QStringLiteral("step 1 (start): gave up after 200 ms waiting for the teacher's page to open the lesson");
    // The teacher's page is through before the hold begins, so start and publish succeed and only
    // the wait for the students runs out.
    QTest::newRow("student page that never loads")
        << Hold::OnceTheLessonOpens
        << QByteArray(R"({"steps":[{"do":"start"},{"do":"publish","question":"Q","options":["a"]},)"
                      R"({"do":"waitForStudents","timeout":300}]})")
        << QStringLiteral("step 3 (waitForStudents): gave up after 300 ms waiting for every student page to hold all published items");
}

void tst_Classroom::stopsAtTheFailingStep()
{
    QFETCH(Hold, hold);
    QFETCH(QByteArray, script);
    QFETCH(QString, message);

    LessonScript lesson;
    QString error;
    // Each script is well formed; the failures must come from running it, not from parsing.
    QVERIFY2(lesson.parse(script, &error), qPrintable(error));
    m_classroom->addSeats(1);
    LessonRunner runner(m_classroom, m_portal);
    QSignalSpy finished(&runner, &LessonRunner::finished);
    QSignalSpy started(&runner, &LessonRunner::stepStarted);
    if (hold == Hold::FromTheStart)
        m_portal->setHold(true);
    // The portal is the context object, so the connection ends with it. Holding from this signal
    // on stops the student's page, which has not finished loading at that moment.
    if (hold == Hold::OnceTheLessonOpens)
        connect(m_classroom->relay(), &LessonRelay::lessonOpened, m_portal, [this] { m_portal->setHold(true); });
    runner.run(lesson.steps);
    // Far longer than the 200 and 300 ms in the scripts, so it is the runner that gives up and not
    // this wait.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(finished.at(0).at(1).toString(), message);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // Every step was started, the failing one included, and after the failure the runner must be
    // idle again.
    QCOMPARE(started.count(), lesson.steps.size());
    QVERIFY(!runner.isRunning());
}

// As the class with Q_OBJECT is declared in this .cpp file, its moc output is included here at the
// end.
QTEST_MAIN(tst_Classroom)
#include "tst_classroom.moc"
