// A whole lesson in the real engine: the dev host with one teacher and two students on
// the demo portal. The cases run in order, each taking the lesson one step further, and
// they read what the pages themselves received.
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "enginepagedriver.h"
#include "enginesetup.h"
#include "classroom/hostsettings.h"
#include "jsontext.h"
#include "lesson/lessonrunner.h"
#include "lesson/lessonscript.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "classroom/pluginmodule.h"
#include "classroom/portalfiles.h"
#include "portalscheme.h"
#include "stage.h"
#include "trafficlines.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficpanel.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QIODevice>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>
#include <QtTest>

#include <memory>

namespace {

// The upper limit for a wait on the engine. The waits end as soon as their condition holds, so the
// full time is spent only when something fails.
constexpr int PageMsecs = 15000;

// The page's value of a JavaScript expression, as JSON text; empty when it gives no answer.
QString pageJson(QWidget *window, const QString &expression)
{
    // Shared pointers, because the engine may answer after the wait below has given up and this
    // function has returned. The late callback then still writes to live memory.
    auto answer = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    // Turning the value into JSON in the page makes arrays and objects comparable as text. A
    // string therefore keeps its quotes: a heading Q3 comes back as "Q3" with the quotes included.
    EnginePageDriver::evaluate(window, QStringLiteral("JSON.stringify(%1)").arg(expression),
                               [answer, done](const QVariant &result) {
                                   *answer = result.toString();
                                   *done = true;
                               });
    // The empty result matches no JSON text a case expects, so a QTRY comparison simply evaluates
    // the expression again.
    if (!QTest::qWaitFor([done] { return *done; }, 5000))
        return QString();
    return *answer;
}

// A token with characters that the address percent-encodes, to be looked for in the log.
const QString Token = QStringLiteral("lesson-token+/=\u00e9");

// A reply body that gives its first bytes at once and the rest only when let go: the
// engine then shows a new document whose scripts have not run yet.
class HeldBody : public QIODevice
{
public:
    // The bound keeps the first part within 0 and the size of the data. A caller whose search
    // found nothing passes -1 and so holds back the whole body. The parent decides how long the
    // device lives.
    HeldBody(const QByteArray &data, int firstBytes, QObject *parent)
        : QIODevice(parent)
        , m_data(data)
        , m_available(qBound(0, firstBytes, data.size()))
    {
        // Unbuffered, so that QIODevice keeps no read buffer of its own and the counts below
        // describe exactly what the reader can still get.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void release()
    {
        // The limit is raised before the signal, because a reader may read from inside
        // readyRead(). The other way round it would find nothing new, and no second signal would
        // follow.
        m_available = m_data.size();
        emit readyRead();
    }

    // Sequential, so the reader has to go by readyRead() and bytesAvailable() instead of seeking
    // or asking for a size, which would give away the part held back.
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_available - m_read; }
    // Measured against the whole body, not the part let go. With 400 of 1000 bytes released and
    // read, bytesAvailable() is 0 but this stays false, so the pause does not pass for the end of
    // the page.
    bool atEnd() const override { return m_read >= m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // While the rest is held back this comes to 0, which means nothing for now. A negative
        // result would report an error and could end the reply.
        const qint64 count = qMin(maxSize, m_available - m_read);
        memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Keeps the bytes alive as long as the device does, since the array it was built from is a
    // local variable of the request handler.
    QByteArray m_data;
    qint64 m_available;
    qint64 m_read = 0;
};

// Serves the demo portal through the dev host's handler, except that while trickling,
// a student page stops after its head, before the scripts that report ready.
class TricklingPortal : public QWebEngineUrlSchemeHandler
{
public:
    // Keeps a reference only, so the portal handler must outlive this object. The test class
    // declares its members in that order.
    explicit TricklingPortal(PortalSchemeHandler &portal) : m_portal(portal) {}

    // Affects requests that start from now on. Bodies already held stay held until releaseAll().
    void setTrickling(bool trickling) { m_trickling = trickling; }
    // Counts the pages held since the last releaseAll(), including one whose request has been
    // dropped in the meantime.
    int heldCount() const { return int(m_bodies.size()); }
    void releaseAll()
    {
        // The list is emptied before any body is released, so a request that comes in while the
        // signals run cannot change the list being walked. The count is back at 0 at the same
        // moment.
        for (const QPointer<HeldBody> &body : std::exchange(m_bodies, {})) {
            // The request owns its body, so the body may be gone already if the engine gave the
            // request up.
            if (body)
                body->release();
        }
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QString resource = PortalFiles::resourceFor(job->requestUrl());
        QFile file(resource);
        // The file is opened only when a student page is to be held back. Everything else, a file
        // that cannot be opened included, goes to the normal handler, so that missing files are
        // answered in one place.
        if (!m_trickling || !PortalFiles::isStudentPage(resource) || !file.open(QIODevice::ReadOnly)) {
            m_portal.requestStarted(job);
            return;
        }
        const QByteArray page = file.readAll();
        // The part before the first "<section>" goes out at once. If the page has no such tag,
        // indexOf() gives -1 and nothing goes out until the release. The request becomes the
        // parent, so the body is deleted with it.
        auto *body = new HeldBody(page, int(page.indexOf("<section>")), job);
        m_bodies.append(body);
        job->reply(PortalFiles::mimeType(resource), body);
    }

private:
    PortalSchemeHandler &m_portal;
    bool m_trickling = false;
    QVector<QPointer<HeldBody>> m_bodies;
};

// The names of the calls the page's current document has received, in order. A reload starts the
// list again, which is how the cases tell a caught-up new document from one that has been there
// all along.
QString callNames(QWidget *window)
{
    return pageJson(window, QStringLiteral("window.received.map(function (c) { return c.name; })"));
}

} // namespace

// All cases share one classroom, so none after the first can run alone. The publishing cases take
// the lesson to revision 3, the answer case adds Ada's "no", the script rows rely on both, and a
// later case publishes revisions 4 and 5 before the lesson is ended.
class tst_Lesson : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void teacherPageReportsReady();
    void studentsGetTheAddMessage();
    void changeWhileStudentPagesLoad();
    void changeReachesReadyPages();
    void changeWhileAPageReloads();
    void everyStudentPageHoldsAllItemsOnce();
    void answerReachesTheTeacher();
    void lessonSteps_data();
    void lessonSteps();
    void demoStepsOnAnotherPortal_data();
    void demoStepsOnAnotherPortal();
    void windowStepsShowAndSaveThePayload();
    void changesWhileAPageReloadsItself();
    void endingTheQuestionClosesStudentWindows();
    void tokenIsInNoLogLine();

private:
    void publish(int revision);
    // Plays the steps with the dev host's window for pictures and payloads; the outcome.
    QString runScript(const QVector<LessonStep> &steps, bool demoPortal = true);
    QString runScript(const QByteArray &steps);
    // What the classroom holds as published, as JSON text. The cases compare each page's own list
    // against it, so a lost, doubled or reordered item shows as a difference.
    QString items() const { return jsonText(LessonRunner::publishedItems(m_classroom.get())); }

    // Declared first and so destroyed last, after everything that might still write a log line.
    std::unique_ptr<LogCapture> m_log;
    // Declared before the classroom, which works with the plugin loaded here, so the module is
    // destroyed after it.
    PluginModule m_module;
    PortalSchemeHandler m_portal;
    // Has to follow m_portal, to which it keeps a reference.
    TricklingPortal m_trickling{m_portal};
    EnginePageDriver m_pages;
    std::unique_ptr<TrafficLog> m_traffic;
    std::unique_ptr<Classroom> m_classroom;
    std::unique_ptr<MainWindow> m_window;
    // Filled by studentsGetTheAddMessage() from the lesson's code and compared again in the next
    // case with what the pages received.
    QString m_addMessage;
};

void tst_Lesson::initTestCase()
{
    // Comes before the module is loaded, so that lines logged during loading are searched for the
    // token as well.
    m_log = std::make_unique<LogCapture>();
    QVERIFY2(m_module.load(QStringLiteral(TAMSEL_MODULE_PATH)), qPrintable(m_module.errorString()));
    // Must be in place before the first window loads a portal page. The holding handler stays in
    // front for the whole run and passes requests on while it is switched off.
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(PortalFiles::Scheme, &m_trickling);

    HostSettings settings;
    settings.token = Token;
    // The order fixes the seats: Ada is student 1 and Ben student 2. Later cases expect "Joined as
    // Ada" and an answer stored under "Ada".
    settings.students = jsonArray(R"([{"id":"s1","name":"Ada"},{"id":"s2","name":"Ben"}])");
    m_traffic = std::make_unique<TrafficLog>();
    m_classroom = std::make_unique<Classroom>(settings, m_traffic.get());
    QVERIFY(m_classroom->attach(m_module.plugin()));
    // Connected before any seat is filled or the lesson starts, so the driver watches each window
    // from its opening. A window opened earlier would go unwatched.
    connect(m_classroom->seats(), &ClassroomSeats::windowOpened, this, [this](QWidget *window) { m_pages.watch(window); });
    m_classroom->addSeats(2);
    // Built before the first case starts the lesson, so the stage is there when the tool windows
    // open.
    m_window = std::make_unique<MainWindow>(m_classroom.get(), m_traffic.get());
    m_window->resize(1400, 800);
    m_window->show();
}

void tst_Lesson::cleanupTestCase()
{
    // The window goes first because it was given raw pointers to the classroom and the log. The
    // log itself is left to the destructor, after both.
    m_window.reset();
    m_classroom.reset();
}

// The number goes only into the question's text, so the calls have to count up by one for "Q3" to
// belong to revision 3. On return the relay has recorded the change, but the students' pages may
// not have it yet, and the callers wait for that themselves.
void tst_Lesson::publish(int revision)
{
    const int before = m_classroom->relay()->changes().size();
    m_pages.publish(m_classroom->seats()->teacherWindow(), QStringLiteral("Q%1").arg(revision),
                    {QStringLiteral("yes"), QStringLiteral("no")});
    // Exactly one more is expected: a publish that was recorded twice would fail here too, instead
    // of passing as "at least one".
    QTRY_COMPARE_WITH_TIMEOUT(m_classroom->relay()->changes().size(), before + 1, PageMsecs);
}

void tst_Lesson::teacherPageReportsReady()
{
    // Student pages wait at the door, so that the first change finds them loading.
    m_portal.setHoldStudentPages(true);
    m_classroom->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_classroom->relay()->isLessonOpen(), PageMsecs);

    const QString code = m_classroom->relay()->lessonCode();
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-HJ-NP-Z2-9]{6}$")).match(code).hasMatch(), qPrintable(code));
    QWidget *teacher = m_classroom->seats()->teacherWindow();
    // The relay can call the lesson open before the page has its first call, hence a second wait.
    // One name in the list also shows that nothing else was sent to the teacher.
    QTRY_COMPARE_WITH_TIMEOUT(callNames(teacher), QStringLiteral(R"(["onSomethingAdded"])"), PageMsecs);
    // The recorded call carries a whole message, whose inner "data" is the payload. The students
    // get the same payload in the next case.
    QCOMPARE(pageJson(teacher, QStringLiteral("window.received[0].data.data")),
             QStringLiteral(R"({"data":{"lessonCode":"%1"},"items":[{"eventData":{"type":"temporary_question_event","version":1},"eventName":"ZavBusinessEvent"}],"title":"Quick question"})")
                 .arg(code));
}

void tst_Lesson::studentsGetTheAddMessage()
{
    QCOMPARE(m_classroom->seats()->studentWindows().size(), 2);
    // The teacher's window and the two students' windows.
    QCOMPARE(m_window->stage()->windowCount(), 3);
    // The texts can be compared as they are because Qt writes the keys of a JSON object in sorted
    // order: "data" before "type", and "data", "items", "title" inside it.
    m_addMessage = QStringLiteral(
        R"({"data":{"data":{"lessonCode":"%1"},"items":[{"eventData":{"type":"temporary_question_event","version":1},"eventName":"ZavBusinessEvent"}],"title":"Quick question"},"type":"add"})")
                       .arg(m_classroom->relay()->lessonCode());
    // One line for each delivery in the log, so the comparison checks the order of the seats and
    // that each got the message exactly once. It proves nothing about the pages, whose requests
    // are still being held.
    QStringList delivered;
    for (const TrafficLog::Entry &entry : m_traffic->entries()) {
        if (entry.name == QLatin1String("recvData"))
            delivered.append(entry.window + QLatin1Char(' ') + entry.text);
    }
    QCOMPARE(delivered, QStringList({QStringLiteral("student 1 ") + m_addMessage,
                                     QStringLiteral("student 2 ") + m_addMessage}));
    // The next case needs both pages waiting at this point, or its change would not find them
    // loading.
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.heldCount(), 2, PageMsecs);
}

void tst_Lesson::changeWhileStudentPagesLoad()
{
    publish(1);
    // Still two held after the change was recorded, so it went out before either student page
    // could run a script.
    QCOMPARE(m_portal.heldCount(), 2);
    // Lets the waiting requests through. The pages now have to get what was sent while they could
    // not listen.
    m_portal.setHoldStudentPages(false);

    for (QWidget *student : m_classroom->seats()->studentWindows()) {
        // The add message has to come before the change although both were sent before the page
        // existed.
        QTRY_COMPARE_WITH_TIMEOUT(callNames(student), QStringLiteral(R"(["onSomethingAdded","onSomethingChanged"])"),
                                  PageMsecs);
        QCOMPARE(pageJson(student, QStringLiteral("window.received[0].data")), m_addMessage);
        QCOMPARE(pageJson(student, QStringLiteral("window.items")), items());
    }
}

void tst_Lesson::changeReachesReadyPages()
{
    // Both pages are loaded and ready here, so this covers the direct way, with nothing to be
    // caught up.
    publish(2);
    for (QWidget *student : m_classroom->seats()->studentWindows())
        QTRY_COMPARE_WITH_TIMEOUT(pageJson(student, QStringLiteral("window.items")), items(), PageMsecs);
}

void tst_Lesson::changeWhileAPageReloads()
{
    // Has to be set before the rejoin, since otherwise the new request could slip through. Only
    // seat 2 loads again, which is why one page is held and not two.
    m_portal.setHoldStudentPages(true);
    QVERIFY(m_classroom->rejoinStudent(2));
    QTRY_COMPARE_WITH_TIMEOUT(m_portal.heldCount(), 1, PageMsecs);
    // Published while seat 2 has no working page. Seat 1 takes the change at once.
    publish(3);
    QCOMPARE(m_portal.heldCount(), 1);
    m_portal.setHoldStudentPages(false);

    // The reloaded page is a new one: the add message, then every change in one call.
    QWidget *reloaded = m_classroom->seats()->studentWindow(2);
    QTRY_COMPARE_WITH_TIMEOUT(callNames(reloaded), QStringLiteral(R"(["onSomethingAdded","onSomethingChanged"])"),
                              PageMsecs);
    // Revisions 1 and 2, which the old document had, and revision 3, which was published during
    // the reload, all arrive in the second call.
    QCOMPARE(pageJson(reloaded, QStringLiteral("window.received[1].data.items.length")), QStringLiteral("3"));
}

void tst_Lesson::everyStudentPageHoldsAllItemsOnce()
{
    QCOMPARE(items(), QStringLiteral(R"([{"options":["yes","no"],"question":"Q1","revision":1},)"
                                     R"({"options":["yes","no"],"question":"Q2","revision":2},)"
                                     R"({"options":["yes","no"],"question":"Q3","revision":3}])"));
    QWidget *first = m_classroom->seats()->studentWindow(1);
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(first, QStringLiteral("window.items")), items(), PageMsecs);
    // Student 1 never reloaded: one add message and one change for each of the three questions.
    // Student 2's new document holds the same items after two calls only, so the number of calls
    // may differ while the items may not.
    QCOMPARE(callNames(first),
             QStringLiteral(R"(["onSomethingAdded","onSomethingChanged","onSomethingChanged","onSomethingChanged"])"));
    QWidget *second = m_classroom->seats()->studentWindow(2);
    QCOMPARE(pageJson(second, QStringLiteral("window.items")), items());
    for (QWidget *student : {first, second})
        QCOMPARE(pageJson(student, QStringLiteral("document.getElementById('question').textContent")),
                 QStringLiteral(R"("Q3")"));
}

void tst_Lesson::answerReachesTheTeacher()
{
    bool found = false;
    // Options count from 0, so 1 is "no" in the list of "yes" and "no". The callback tells whether
    // the page had a button for that option.
    m_pages.answer(m_classroom->seats()->studentWindow(1), 1, [&found](bool button) { found = button; });
    QTRY_VERIFY_WITH_TIMEOUT(found, PageMsecs);
    // Answers are kept by revision and then by name. The empty objects for 1 and 2 show that the
    // answer went to the newest question alone.
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(m_classroom->seats()->teacherWindow(), QStringLiteral("window.teacherState.answers")),
                              QStringLiteral(R"({"1":{},"2":{},"3":{"Ada":"no"}})"), PageMsecs);
    QCOMPARE(pageJson(m_classroom->seats()->teacherWindow(), QStringLiteral("window.teacherTally()")),
             QStringLiteral(R"([{"option":"yes","count":0},{"option":"no","count":1}])"));
    // An answer is no published change, so the count stays at the three questions.
    QCOMPARE(m_classroom->relay()->changes().size(), 3);
}

// Short scripts against the open lesson, revision 3 published and answered. None of
// them publishes, so that the lesson ends as the next case expects.
void tst_Lesson::lessonSteps_data()
{
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QString>("outcome");

    // The text of a run without failure. The rows that should succeed share it, and runScript()
    // checks that it goes together with a good status.
    const QString passed = QStringLiteral("the lesson script ran to its end");
    QTest::newRow("eval keeps its value for expect")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"var n = 40; n + 2"},{"do":"expect","equals":42}])s") << passed;
    // The value has to match in shape as well: a list holding 3 is not the number 3.
    QTest::newRow("expect of another value")
        << QByteArray(R"s([{"do":"eval","window":"student 2","js":"window.items.length"},{"do":"expect","equals":[3]}])s")
        << QStringLiteral("step 2 (expect): expected [3], the last eval gave 3");
    QTest::newRow("eval that throws")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"noSuchName.x"}])s")
        << QStringLiteral("step 1 (eval): the script failed in teacher: ReferenceError: noSuchName is not defined");
    QTest::newRow("eval in a seat without a window")
        << QByteArray(R"s([{"do":"eval","window":"student 7","js":"1"}])s")
        << QStringLiteral("step 1 (eval): student 7 has no window, and none can open in this process");
    // The promise settles after 200 ms, so expect can see the object only if eval waited for it
    // and kept the resolved value instead of the promise.
    QTest::newRow("eval awaits a promise")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"new Promise(function (r) { setTimeout(function () { r({late: [1, 2]}); }, 200); })"},)s"
                      R"s({"do":"expect","equals":{"late":[1,2]}}])s") << passed;
    QTest::newRow("eval of a promise that is rejected")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"Promise.reject(new Error('no poll here'))"}])s")
        << QStringLiteral("step 1 (eval): the script failed in teacher: the promise was rejected: Error: no poll here");
    // The step's own timeout of 300 ms ends the wait, well within the limit runScript() puts on a
    // whole script.
    QTest::newRow("eval of a promise that never settles")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"new Promise(function () {})","timeout":300}])s")
        << QStringLiteral("step 1 (eval): gave up after 300 ms waiting for teacher to answer");
    QTest::newRow("a window by its seat number alone")
        << QByteArray(R"s([{"do":"eval","window":"1","js":"window.items.length"},{"do":"expect","equals":3},)s"
                      R"s({"do":"eval","window":2,"js":"window.items.length"},{"do":"expect","equals":3}])s") << passed;
    // Both addresses are without a query, yet the student page still shows its name, so clearing
    // the address bar has not cost the page what it was told.
    QTest::newRow("the demo pages keep their query, token included, out of the address bar")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"[location.search, location.href]"},)s"
                      R"s({"do":"expect","equals":["","tamsel://teacher/"]},)s"
                      R"s({"do":"eval","window":"student 1","js":"[location.search, document.getElementById('who').textContent]"},)s"
                      R"s({"do":"expect","equals":["","Joined as Ada"]}])s") << passed;
    // Both pages reported ready long before this row. The step has to pass on what is already
    // known, since waiting for a fresh report would run into the 500 ms.
    QTest::newRow("waitForReady of pages that have reported ready")
        << QByteArray(R"s([{"do":"waitForReady","window":"teacher","timeout":500},{"do":"waitForReady","window":"student 2","timeout":500}])s")
        << passed;
    // The reload is put off with a timer so that the eval can still give its value. "undefined"
    // for the mark shows that the document is a new one, and 3 that it has been given every item
    // again.
    QTest::newRow("settle waits until a reloading page has loaded")
        << QByteArray(R"s([{"do":"eval","window":"student 1","js":"window.before = 1; setTimeout(function () { location.reload(); }, 0); 0"},)s"
                      R"s({"do":"settle","ms":300},{"do":"waitForReady","window":"student 1"},)s"
                      R"s({"do":"eval","window":"student 1","js":"[typeof window.before, document.readyState, window.items.length]"},)s"
                      R"s({"do":"expect","equals":["undefined","complete",3]}])s") << passed;
    QTest::newRow("fill of a heading, which takes no text")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#title","text":"x"}])s")
        << QStringLiteral("step 1 (fill): \"#title\" in teacher is a <h1>, which takes no text");
    // The checkbox is made here because the row needs one, and it stays in the teacher's page for
    // the rows after it.
    QTest::newRow("fill of a checkbox")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"var box = document.createElement('input'); box.type = 'checkbox'; box.id = 'box'; document.body.appendChild(box); 0"},)s"
                      R"s({"do":"fill","window":"teacher","selector":"#box","text":"x"}])s")
        << QStringLiteral("step 2 (fill): \"#box\" in teacher is a <input type=checkbox>, which takes no text");
    QTest::newRow("expectTraffic of a misspelt call names the one meant")
        << QByteArray(R"s([{"do":"expectTraffic","window":"student 1","call":"recvDta","timeout":200}])s")
        << QStringLiteral(R"s(step 1: "call": the traffic has no call "recvDta" (did you mean "recvData"?))s");
    QTest::newRow("expectTraffic of any business event")
        << QByteArray(R"s([{"do":"expectTraffic","window":"teacher","crossing":"page-to-plugin","call":"business"}])s") << passed;
    QTest::newRow("waitFor an expression that is true")
        << QByteArray(R"s([{"do":"waitFor","window":"teacher","js":"window.teacherState.revision === 3"}])s") << passed;
    // A condition that stays false ends as a failure that quotes the expression, after the step's
    // own 300 ms.
    QTest::newRow("waitFor an expression that stays false")
        << QByteArray(R"s([{"do":"waitFor","window":"teacher","js":"document.title === 'x'","timeout":300}])s")
        << QStringLiteral("step 1 (waitFor): gave up after 300 ms waiting for document.title === 'x' in teacher");
    // The angle brackets have to come back as typed, as text and not as markup.
    QTest::newRow("fill and read back")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#question","text":"typed <b>"},)s"
                      R"s({"do":"eval","window":"teacher","js":"document.querySelector('#question').value"},)s"
                      R"s({"do":"expect","equals":"typed <b>"}])s") << passed;
    QTest::newRow("fill of a missing element")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#nothing-here","text":"x"}])s")
        << QStringLiteral("step 1 (fill): no element matches \"#nothing-here\" in teacher");
    QTest::newRow("click of a missing element")
        << QByteArray(R"s([{"do":"click","window":"student 1","selector":"#choices button:nth-child(9)"}])s")
        << QStringLiteral("step 1 (click): no element matches \"#choices button:nth-child(9)\" in student 1");
    QTest::newRow("click with a selector that is no selector")
        << QByteArray(R"s([{"do":"click","window":"student 1","selector":"##"}])s")
        << QStringLiteral("step 1 (click): the script failed in student 1: SyntaxError: Failed to execute 'querySelector' on 'Document': '##' is not a valid selector.");
    // The question has options 0 and 1 only.
    QTest::newRow("answer without a button")
        << QByteArray(R"s([{"do":"answer","student":1,"option":5}])s")
        << QStringLiteral("step 1 (answer): student 1's page has no button for option 5");
    // Waiting for the three items first makes sure that the new document is there before the log
    // is searched for its report.
    QTest::newRow("reload, and the new document gets every item")
        << QByteArray(R"s([{"do":"reload","window":"student 1"},)s"
                      R"s({"do":"waitFor","window":"student 1","js":"window.items.length === 3"},)s"
                      R"s({"do":"expectTraffic","crossing":"page-to-plugin","window":"student 1","call":"ready"}])s") << passed;
    QTest::newRow("inspect the last delivery to a student")
        << QByteArray(R"s([{"do":"inspect","window":"student 1","call":"recvData"}])s") << passed;
    QTest::newRow("inspect a crossing that never comes")
        << QByteArray(R"s([{"do":"inspect","window":"student 2","call":"closeWidget","timeout":200}])s")
        << QStringLiteral("step 1 (inspect): gave up after 200 ms waiting for a closeWidget crossing of student 2 to inspect");
    QTest::newRow("screenshot into a folder that is not there")
        << QByteArray(R"s([{"do":"screenshot","file":"no-such-folder/lesson.png"}])s")
        << QStringLiteral("step 1 (screenshot): the screenshot could not be saved: no-such-folder/lesson.png: No such file or directory");
    // The step is printed as a JSON object with sorted keys, so "call" comes first in the message
    // although "do" is written first in the script.
    QTest::newRow("expectTraffic that never comes")
        << QByteArray(R"s([{"do":"expectTraffic","window":"student 2","call":"closeWidget","timeout":200}])s")
        << QStringLiteral(R"s(step 1 (expectTraffic): gave up after 200 ms waiting for traffic {"call":"closeWidget","do":"expectTraffic","timeout":200,"window":"student 2"})s");
    // The demo portal's rules: nothing is published, and the page says why.
    QTest::newRow("publish without a question")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#question","text":"  "},)s"
                      R"s({"do":"fill","window":"teacher","selector":"#options","text":"a\nb"},)s"
                      R"s({"do":"click","window":"teacher","selector":"#publish"},)s"
                      R"s({"do":"eval","window":"teacher","js":"[document.getElementById('problem').textContent, teacherState.revision]"},)s"
                      R"s({"do":"expect","equals":["Write a question first.",3]}])s") << passed;
    // The second line holds only a blank and does not count as an option, which leaves one.
    // Revision 3 in the result shows that nothing was published.
    QTest::newRow("publish with one option")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#question","text":"Q?"},)s"
                      R"s({"do":"fill","window":"teacher","selector":"#options","text":"only\n \n"},)s"
                      R"s({"do":"click","window":"teacher","selector":"#publish"},)s"
                      R"s({"do":"eval","window":"teacher","js":"[document.getElementById('problem').textContent, teacherState.revision]"},)s"
                      R"s({"do":"expect","equals":["Give at least 2 options, one a line.",3]}])s") << passed;
    // Fills in the options only and relies on the question "Q?" left in the field by the row
    // before. Without it the page would complain about the missing question instead.
    QTest::newRow("publish with an option twice")
        << QByteArray(R"s([{"do":"fill","window":"teacher","selector":"#options","text":"a\na"},)s"
                      R"s({"do":"click","window":"teacher","selector":"#publish"},)s"
                      R"s({"do":"eval","window":"teacher","js":"[document.getElementById('problem').textContent, teacherState.revision]"},)s"
                      R"s({"do":"expect","equals":["The option \"a\" is there twice.",3]}])s") << passed;
    // Calls the page's own function as a delivery would. Cy's answer is stored under revision 2,
    // while the newest question's tally for "yes" stays at 0.
    QTest::newRow("an answer to an older version is not counted for the newest")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"onSomethingChanged(JSON.stringify({items:[{answer:{student:'Cy',revision:2,option:'yes'}}]})); [teacherState.answers[2], teacherTally()[0].count]"},)s"
                      R"s({"do":"expect","equals":[{"Cy":"yes"},0]}])s") << passed;
    // One call: a revision that names a prototype, an answer from seat 7 whose name is only
    // shown, and one whose seat is no number, counted by its name.
    QTest::newRow("a malformed answer is left out, the rest of the call counted, by seat where given")
        << QByteArray(R"s([{"do":"eval","window":"teacher","js":"onSomethingChanged(JSON.stringify({items:[{answer:{student:'Dee',revision:'__proto__',option:'yes'}},{answer:{student:'Ada',revision:2,option:'no'},seat:7},{answer:{student:'Flo',revision:2,option:'yes'},seat:'x'}]})); var a = teacherState.answers[2]; [a['seat 7'], a.Flo, 'Dee' in a, 'Ada' in a, ({}).option === undefined]"},)s"
                      R"s({"do":"expect","equals":["no","yes",false,false,true]}])s") << passed;
    // The tally counts Ada's answer alone, so the answers injected by the rows before must not
    // have touched version 3. The question is then kept open, since a later case still publishes.
    QTest::newRow("End question asks first, with the tally")
        << QByteArray(R"s([{"do":"click","window":"teacher","selector":"#end"},)s"
                      R"s({"do":"eval","window":"teacher","js":"document.getElementById('confirm-text').textContent"},)s"
                      R"s({"do":"expect","equals":"End the question for everyone? Answers to version 3: yes: 0, no: 1."},)s"
                      R"s({"do":"click","window":"teacher","selector":"#cancel-end"},)s"
                      R"s({"do":"eval","window":"teacher","js":"[document.getElementById('confirm').hidden, teacherState.ended]"},)s"
                      R"s({"do":"expect","equals":[true,false]}])s") << passed;
}

void tst_Lesson::lessonSteps()
{
    QFETCH(QByteArray, steps);
    QFETCH(QString, outcome);

    QCOMPARE(runScript(steps), outcome);
}

void tst_Lesson::demoStepsOnAnotherPortal_data()
{
    QTest::addColumn<QByteArray>("step");

    QTest::newRow("publish") << QByteArray(R"({"do":"publish","question":"Q","options":["a","b"]})");
    QTest::newRow("answer") << QByteArray(R"({"do":"answer","student":1,"option":0})");
    QTest::newRow("waitForStudents") << QByteArray(R"({"do":"waitForStudents"})");
    QTest::newRow("end") << QByteArray(R"({"do":"end"})");
}

// The demo portal's own steps know its pages alone: on another portal they fail at once,
// before they touch a page, and say what to use instead.
void tst_Lesson::demoStepsOnAnotherPortal()
{
    QFETCH(QByteArray, step);

    LessonScript script;
    QString error;
    // The script itself has to be accepted, so that the failure below can come only from running
    // it on another portal.
    QVERIFY2(script.parse("{\"steps\":[" + step + "]}", &error), qPrintable(error));
    const int changes = m_classroom->relay()->changes().size();
    QElapsedTimer clock;
    clock.start();
    const QString action = script.steps.constFirst().action;
    QCOMPARE(runScript(script.steps, false),
             QStringLiteral("step 1 (%1): %1 works the demo portal's own pages only; on a portal of your own, "
                            "use fill, click and waitFor").arg(action));
    // A step that tried the page and gave up after a timeout could end with a failure too. The
    // short time shows that it was refused at the start.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(m_classroom->relay()->changes().size(), changes);
    // For the "end" row this shows that the lesson was not ended on the way to the failure.
    QVERIFY(m_classroom->seats()->teacherWindow());
}

void tst_Lesson::windowStepsShowAndSaveThePayload()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("traffic-panel.png"));
    const QJsonArray steps{QJsonObject{{"do", "inspect"}, {"window", "student 2"}, {"call", "recvData"}},
                           QJsonObject{{"do", "screenshot"}, {"file", picture}}};
    LessonScript script;
    QString error;
    // The steps are built as JSON objects rather than pasted text, so a path with backslashes or
    // quotes is escaped properly.
    QVERIFY2(script.parse("{\"steps\":" + QJsonDocument(steps).toJson() + '}', &error), qPrintable(error));
    QCOMPARE(runScript(script.steps), QStringLiteral("the lesson script ran to its end"));

    QString delivered;
    // Runs to the end without a break, so the last match is kept. The inspect step shows the
    // newest crossing, and an earlier one would be the wrong text to compare with.
    for (const TrafficLog::Entry &entry : m_traffic->entries()) {
        if (entry.window == QLatin1String("student 2") && entry.name == QLatin1String("recvData"))
            delivered = entry.text;
    }
    QVERIFY(!delivered.isEmpty());
    QCOMPARE(m_window->trafficPanel()->detailText(), TrafficPanel::pretty(delivered));
    const QImage saved(picture);
    // The picture is of the whole dev host window, not just of the traffic panel its file is named
    // after.
    QCOMPARE(saved.size(), m_window->size());
}

QString tst_Lesson::runScript(const QByteArray &steps)
{
    LessonScript script;
    QString error;
    // A script that does not parse gives its error as the outcome, so a data row can expect a
    // refused script in the same way as a failed step.
    if (!script.parse("{\"steps\":" + steps + '}', &error))
        return error;
    return runScript(script.steps);
}

QString tst_Lesson::runScript(const QVector<LessonStep> &steps, bool demoPortal)
{
    // A new runner for each call, so the value kept by an eval cannot reach the next script. The
    // pages and the classroom are shared and keep their changes.
    LessonRunner runner(m_classroom.get(), &m_pages);
    runner.setDemoPortal(demoPortal);
    runner.setScreenshot([this](const QString &path, QString *error) { return m_window->saveScreenshot(path, error); });
    runner.setInspector([this](const QString &window, const QString &call) {
        return m_window->trafficPanel()->selectLatest(window, call);
    });
    // The spy is connected before the run. Its wait() counts only signals that arrive after it is
    // called, so the runner has to finish from the event loop and not inside run().
    QSignalSpy finished(&runner, &LessonRunner::finished);
    runner.run(steps);
    // This limit covers the whole script, not one step, so the timeouts of the steps together have
    // to stay below it.
    if (!finished.wait(PageMsecs))
        return QStringLiteral("no end within %1 ms").arg(PageMsecs);
    // The first argument of the signal is the status and the second the text. Both are checked
    // against each other before the text is returned.
    const QString outcome = finished.at(0).at(1).toString();
    // A run that ends well says so, and only then.
    if (finished.at(0).at(0).toBool() != (outcome == QLatin1String("the lesson script ran to its end")))
        return QStringLiteral("outcome and status disagree: ") + outcome;
    return outcome;
}

void tst_Lesson::changesWhileAPageReloadsItself()
{
    // The page reloads on its own: for the plugin, the window is still ready, and the
    // changes go to the view while the new document is shown but has not reported ready.
    QWidget *student = m_classroom->seats()->studentWindow(1);
    // Switched on before the reload, because it applies only to requests that start afterwards.
    m_trickling.setTrickling(true);
    // The callback is empty and nothing waits for it, since the reload may take the page away
    // before it can answer.
    EnginePageDriver::evaluate(student, QStringLiteral("location.reload()"), [](const QVariant &) {});
    QTRY_COMPARE_WITH_TIMEOUT(m_trickling.heldCount(), 1, PageMsecs);
    // The old document had window.received, so "undefined" shows that the new one has taken its
    // place with its scripts still held back. A held request alone would not prove that.
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(student, QStringLiteral("typeof window.received")),
                              QStringLiteral(R"("undefined")"), PageMsecs);
    // Its new document is shown, still loading, and has not reported ready.
    QCOMPARE(runScript(QByteArray(R"([{"do":"waitForReady","window":"student 1","timeout":300}])")),
             QStringLiteral("step 1 (waitForReady): gave up after 300 ms waiting for student 1's current document to report ready"));
    // Even a quiet time of 0 ms does not let the step pass, because a page is still loading.
    QCOMPARE(runScript(QByteArray(R"([{"do":"settle","ms":0,"timeout":300}])")),
             QStringLiteral("step 1 (settle): gave up after 300 ms waiting for the lesson to settle (nothing held, no page loading, for 0 ms)"));
    publish(4);
    publish(5);
    // Student 2 has both changes now, so they were sent out while student 1's document was
    // unfinished and were not put off until it was ready.
    QTRY_COMPARE_WITH_TIMEOUT(pageJson(m_classroom->seats()->studentWindow(2), QStringLiteral("window.items")), items(),
                              PageMsecs);
    // Switched off before the release, so that a request following it is served normally and not
    // held with nobody left to let it go.
    m_trickling.setTrickling(false);
    m_trickling.releaseAll();

    // Every item once, in order: the new document is caught up in one call.
    QTRY_COMPARE_WITH_TIMEOUT(callNames(student), QStringLiteral(R"(["onSomethingAdded","onSomethingChanged"])"),
                              PageMsecs);
    // The same steps that had to time out above now pass within the same 300 ms, with the release
    // as the only difference.
    QCOMPARE(runScript(QByteArray(R"([{"do":"waitForReady","window":"student 1","timeout":300},{"do":"settle","ms":100}])")),
             QStringLiteral("the lesson script ran to its end"));
    QCOMPARE(pageJson(student, QStringLiteral("window.items")), items());
    QCOMPARE(pageJson(student, QStringLiteral("window.items.length")), QStringLiteral("5"));
}

void tst_Lesson::endingTheQuestionClosesStudentWindows()
{
    // Guarded pointers turn null when a widget is destroyed, so the checks below can tell a
    // deleted window from one that is merely hidden.
    QPointer<QWidget> teacher = m_classroom->seats()->teacherWindow();
    QVector<QPointer<QWidget>> students;
    for (QWidget *window : m_classroom->seats()->studentWindows())
        students.append(window);
    QCOMPARE(students.size(), 2);
    // Marks where the log stands, so that only the lines written while the lesson ends are
    // compared.
    const int before = m_traffic->entries().size();

    m_pages.endQuestion(teacher);
    QTRY_VERIFY_WITH_TIMEOUT(!m_classroom->relay()->isLessonOpen(), PageMsecs);
    // Waited for separately, because the windows may be deleted only after the relay has closed
    // the lesson.
    QTRY_VERIFY_WITH_TIMEOUT(!teacher && !students.at(0) && !students.at(1), PageMsecs);
    QVERIFY(m_classroom->seats()->studentWindows().isEmpty());
    QCOMPARE(m_window->stage()->windowCount(), 0);

    QCOMPARE(trafficLines(*m_traffic, before), endOfLessonLines());
}

void tst_Lesson::tokenIsInNoLogLine()
{
    // An empty capture would let the search pass without having looked at anything. The case comes
    // last so that the lines of the whole lesson are covered.
    QVERIFY(!m_log->lines.isEmpty());
    // The token's "+" turns into %2B, "/" into %2F, "=" into %3D and "é" into %C3%A9. A logged
    // address would hold this form and escape a search for the plain text.
    const QString encoded = QString::fromLatin1(Token.toUtf8().toPercentEncoding());
    QStringList leaking;
    for (const QString &line : m_log->lines) {
        // The cut keeps the failure report readable when a logged line is very long.
        if (line.contains(Token) || line.contains(encoded))
            leaking.append(line.left(200));
    }
    QCOMPARE(leaking, QStringList());
}

int main(int argc, char *argv[])
{
    // Has to run before the application object is made, because Qt WebEngine accepts custom URL
    // schemes only until then. This is why main() is written out here instead of using QTEST_MAIN.
    prepareEngine();
    QApplication app(argc, argv);
    // Declared after the application and so destroyed before it, since its widgets and engine
    // objects need a living application.
    tst_Lesson test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lesson.moc"
