// A page's ready report: the teacher's opening payload and the student's replay.
#include "logcapture.h"
#include "pluginfixture.h"

#include <QtTest>

namespace {

// QJsonObject keeps its keys sorted and the cases compare text, so the members must stay in
// alphabetical order here, eventData before eventName, with no spaces.
const QString QuestionEvent = QStringLiteral(
    R"({"eventData":{"type":"temporary_question_event","version":1},"eventName":"ZavBusinessEvent"})");

// Each number differs from the others, so two layout fields swapped on their way to the page would
// change the payload. All are whole, so a float widened to double still prints as written, 10 and
// not a long fraction; teacherLayoutValues covers a fraction. Call it before the page reports
// ready.
void setLayout(IToolPlugin &plugin)
{
    plugin.m_fLeft = 10;
    plugin.m_fTop = 20;
    plugin.m_fWidth = 300;
    plugin.m_fHeight = 200;
    plugin.m_nZOrder = 3;
    plugin.m_strLayer = QStringLiteral("board");
    plugin.m_fMinWidth = 100;
    plugin.m_fMinHeight = 80;
    plugin.m_fMaxWidth = 800;
    plugin.m_fMaxHeight = 600;
    plugin.m_strTitle = QStringLiteral("Quiz");
}

// The values of setLayout as they stand in the payload, keys sorted. The title is not among them,
// since it travels in the snapshot, and "visible" is true although setLayout sets nothing for it.
const QString Layout = QStringLiteral(
    R"({"height":200,"layer":"board","left":10,"maxHeight":600,"maxWidth":800,)"
    R"("minHeight":80,"minWidth":100,"top":20,"visible":true,"width":300,"z":3})");

// The expected payload for a plugin prepared by setLayout: the title "Quiz" is fixed in the text.
// The code goes in as it is, without JSON escaping, so pass only codes that need none. The
// three-argument arg() fills all places in one pass, so a percent sign in an inserted text is not
// taken for a place.
QString openingPayload(const QString &code)
{
    return QStringLiteral(R"({"data":{"data":{"lessonCode":"%1"},"items":[%2],"title":"Quiz"},"layout":%3})")
        .arg(code, QuestionEvent, Layout);
}

// A change message shows whether the window counts as ready: it goes to the page at once
// only then.
bool takesChangesAtOnce(TamselPlugin &plugin, PluginWebView *view)
{
    // Starts recording before the delivery, so that the count covers the probe alone: 1 if it went
    // straight to the page, 0 if the window held it back.
    PageCalls calls(view);
    const QVariant pending = view->property("EventData");
    plugin.recvData(view, jsonObject(R"({"type":"change","data":{"items":["probe"]}})"));
    // Puts EventData back as it was; an invalid variant removes the dynamic property again. The
    // probe itself is a real change and is not called back by this, so callers ask this question
    // as their last step.
    view->setProperty("EventData", pending);
    return calls.count() == 1;
}

} // namespace

// Every case, and every data row, builds its own PluginFixture, so no window, host reply or layout
// carries over and the order of the cases does not matter. The cases drive the plugin by emitting
// the view's sig_ready by hand, in place of a page.
class tst_PageReady : public QObject
{
    Q_OBJECT

private slots:
    void teacherOpening();
    void teacherOrdering();
    void teacherRejects_data();
    void teacherRejects();
    void teacherEmptyCode();
    void teacherGetsChangesAfterOpening();
    void teacherLayoutValues();
    void teacherReadyTwice();
    void teacherReadyAfterAnotherWindow();
    void replyDecidesPath_data();
    void replyDecidesPath();
    void studentReplay_data();
    void studentReplay();
    void studentIgnoresReport();
};

void tst_PageReady::teacherOpening()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *view = fixture.startTeacher();
    // Message holds what an add delivered. Filling it beforehand shows that the teacher's opening
    // neither sends nor replaces it.
    view->setProperty("Message", jsonObject(R"({"kept":true})"));
    PageCalls calls(view);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);
    LogCapture log;

    // Only lessonCode is taken from the report: its title "ignored" must give way to the plugin's
    // "Quiz", and "other" must not appear in the payload.
    emit view->sig_ready(jsonObject(R"({"lessonCode":"L1","other":[1,2],"title":"ignored"})"));

    const QString payload = openingPayload("L1");
    // The whole log is compared, so an additional line fails the case as much as a missing one.
    QCOMPARE(log.lines, QStringList({R"(json info: {"lessonCode":"L1","other":[1,2],"title":"ignored"})",
                                     "json= " + payload}));
    QCOMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<QWidget *>(), view);
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded " + payload});
    QCOMPARE(view->property("LessonCode").toString(), "L1");
    QCOMPARE(pendingText(view), "absent");
    QCOMPARE(jsonText(view->property("Message").toJsonObject()), R"({"kept":true})");
    QVERIFY(takesChangesAtOnce(fixture.plugin, view));
}

void tst_PageReady::teacherOrdering()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *view = fixture.startTeacher();
    PageCalls calls(view);
    LogCapture log;

    QStringList atStarted;
    // A lambda connected without a context object runs directly inside the emit, so it records the
    // state at that very moment. Reading the counts after sig_ready returns would show the end
    // result and say nothing about order.
    QObject::connect(&fixture.plugin, &IToolPlugin::started, [&](QWidget *window) {
        atStarted << QString::number(log.lines.size()) << QString::number(calls.count())
                  << jsonText(fixture.plugin.data(window));
    });
    emit view->sig_ready(jsonObject(R"({"lessonCode":"L2"})"));

    // "json=" is logged before started, and started comes before the page call; a receiver
    // of started sees the snapshot that the opening payload carries.
    const QString snapshot = QStringLiteral(R"({"data":{"lessonCode":"L2"},"items":[%1],"title":"Quiz"})")
                                 .arg(QuestionEvent);
    // Two lines are logged by then, "json info" and "json=", and no page call has been made. The
    // snapshot already holds L2, so the code must be stored before started is emitted.
    QCOMPARE(atStarted, QStringList({"2", "0", snapshot}));
    QCOMPARE(log.lines.value(1), "json= " + openingPayload("L2"));
    QCOMPARE(calls.all(), QStringList{"onSomethingAdded " + openingPayload("L2")});
}

void tst_PageReady::teacherRejects_data()
{
    QTest::addColumn<QString>("report");
    // The end of the refusal line, which names the type found.
    QTest::addColumn<QString>("found");

    QTest::newRow("no lessonCode") << R"({"code":"L1"})" << "missing";
    QTest::newRow("lessonCode in capitals") << R"({"LessonCode":"L1"})" << "missing";
    // A null is present in the object, so it is told apart from a missing key.
    QTest::newRow("lessonCode null") << R"({"lessonCode":null})" << "null";
    QTest::newRow("lessonCode a number") << R"({"lessonCode":42})" << "a number";
    QTest::newRow("lessonCode a boolean") << R"({"lessonCode":true})" << "a boolean";
    QTest::newRow("lessonCode an array") << R"({"lessonCode":["L1"]})" << "an array";
    QTest::newRow("lessonCode an object") << R"({"lessonCode":{"v":"L1"}})" << "an object";
}

void tst_PageReady::teacherRejects()
{
    QFETCH(QString, report);
    QFETCH(QString, found);

    PluginFixture fixture;
    PluginWebView *view = fixture.startTeacher();
    // Values from before the report, so that a refusal which clears or overwrites either one shows
    // up below.
    view->setProperty("LessonCode", QStringLiteral("old"));
    view->setProperty("EventData", jsonArray("[7]"));
    PageCalls calls(view);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);
    LogCapture log;

    emit view->sig_ready(jsonObject(report.toUtf8().constData()));

    // The contract's line, and one that says what is wrong, which a host shows at warning level.
    QCOMPARE(log.lines, QStringList({"json info: " + report, "the method information format is wrong",
                                     "refused a teacher's ready report: \"lessonCode\" must be a string, it is " + found}));
    QCOMPARE(started.count(), 0);
    QCOMPARE(calls.count(), 0);
    QCOMPARE(view->property("LessonCode").toString(), "old");
    QCOMPARE(pendingText(view), "[7]");
    // A refused report must not make the window ready: a change still waits.
    QVERIFY(!takesChangesAtOnce(fixture.plugin, view));
}

// An empty code is still a string, so it is accepted and opens the page like any other; only the
// type is checked.
void tst_PageReady::teacherEmptyCode()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *view = fixture.startTeacher();
    PageCalls calls(view);
    emit view->sig_ready(jsonObject(R"({"lessonCode":""})"));

    QCOMPARE(calls.all(), QStringList{"onSomethingAdded " + openingPayload("")});
    // Compared as a variant because toString() gives an empty string for an absent property too,
    // which would hide a code that was never stored.
    QCOMPARE(view->property("LessonCode"), QVariant(QString()));
    QVERIFY(takesChangesAtOnce(fixture.plugin, view));
}

// A change delivered before the teacher's page is ready (a student's early answer) is
// not overwritten by the opening list: it follows the opening call.
void tst_PageReady::teacherGetsChangesAfterOpening()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *view = fixture.startTeacher();
    fixture.plugin.recvData(view, jsonObject(R"({"type":"change","data":{"items":["early"]}})"));
    // Nothing shows as pending here, yet the change is not lost: it comes out after the opening
    // call below.
    QCOMPARE(pendingText(view), "absent");
    PageCalls calls(view);

    emit view->sig_ready(jsonObject(R"({"lessonCode":"L3"})"));
    QCOMPARE(calls.all(), QStringList({"onSomethingAdded " + openingPayload("L3"),
                                       R"(onSomethingChanged {"items":["early"]})"}));
    QCOMPARE(pendingText(view), "absent");
}

void tst_PageReady::teacherLayoutValues()
{
    PluginFixture fixture;
    // 0.1 has no exact float form. Widened to double it is 0.10000000149011612, and that is the
    // text the page gets. The fields not set here come out as 0 or an empty string.
    fixture.plugin.m_fLeft = 0.1f;
    fixture.plugin.m_nZOrder = -2;
    PluginWebView *view = fixture.startTeacher();
    PageCalls calls(view);
    emit view->sig_ready(jsonObject(R"({"lessonCode":"L"})"));

    // Drops the call's name and keeps everything after the first space, later spaces included.
    // With no call at all, value(0) gives an empty text and the comparisons fail instead of the
    // access.
    const QString text = calls.all().value(0).section(' ', 1);
    const QJsonObject layout = QJsonDocument::fromJson(text.toUtf8()).object().value("layout").toObject();
    // The float's own value, widened: not the decimal 0.1.
    QCOMPARE(layout.value("left").toDouble(), double(0.1f));
    QCOMPARE(jsonText(layout),
             R"({"height":0,"layer":"","left":0.10000000149011612,"maxHeight":0,"maxWidth":0,)"
             R"("minHeight":0,"minWidth":0,"top":0,"visible":true,"width":0,"z":-2})");
}

// A second report runs the whole opening again, started included, and the later code replaces the
// earlier one.
void tst_PageReady::teacherReadyTwice()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *view = fixture.startTeacher();
    PageCalls calls(view);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);

    emit view->sig_ready(jsonObject(R"({"lessonCode":"L1"})"));
    emit view->sig_ready(jsonObject(R"({"lessonCode":"L2"})"));

    QCOMPARE(started.count(), 2);
    QCOMPARE(calls.all(), QStringList({"onSomethingAdded " + openingPayload("L1"),
                                       "onSomethingAdded " + openingPayload("L2")}));
    QCOMPARE(view->property("LessonCode").toString(), "L2");
}

// The side belongs to the window: a teacher page that reports ready after the host has
// made another window still gets its opening payload.
void tst_PageReady::teacherReadyAfterAnotherWindow()
{
    PluginFixture fixture;
    setLayout(fixture.plugin);
    PluginWebView *teacher = fixture.startTeacher();
    // Made after the teacher's window, so a side remembered by the plugin for its latest window
    // would be the student's when the teacher reports.
    PluginWebView *student = fixture.openStudent(jsonObject(R"({"data":{"data":{"lessonCode":"S"}}})"));
    PageCalls teacherCalls(teacher);
    PageCalls studentCalls(student);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);

    emit teacher->sig_ready(jsonObject(R"({"lessonCode":"L1"})"));
    QCOMPARE(started.count(), 1);
    QCOMPARE(teacherCalls.all(), QStringList{"onSomethingAdded " + openingPayload("L1")});

    emit student->sig_ready(QJsonObject());
    // Still 1: the student's report does not emit started.
    QCOMPARE(started.count(), 1);
    QCOMPARE(studentCalls.all(), QStringList{R"(onSomethingAdded {"data":{"data":{"lessonCode":"S"}}})"});
}

void tst_PageReady::replyDecidesPath_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("teacherPath");

    // A "host" in the reply overrides how the window was made, and a value that is not a boolean
    // counts as false. Without it, a started window is the teacher's and a created one the
    // student's.
    QTest::newRow("started, host false") << true << R"({"host":false})" << false;
    QTest::newRow("started, host not a boolean") << true << R"({"host":"yes"})" << false;
    QTest::newRow("started, no host") << true << "{}" << true;
    QTest::newRow("created, host true") << false << R"({"host":true})" << true;
    QTest::newRow("created, no host") << false << "{}" << false;
}

// The token reply's "host" decides the page-ready path as well as the portal.
void tst_PageReady::replyDecidesPath()
{
    QFETCH(bool, started);
    QFETCH(QString, reply);
    QFETCH(bool, teacherPath);

    PluginFixture fixture;
    setLayout(fixture.plugin);
    fixture.host.reply = jsonObject(reply.toUtf8().constData());
    PluginWebView *view = nullptr;
    if (started) {
        view = fixture.startTeacher();
    } else {
        view = fixture.openStudent(jsonObject(R"({"data":{"data":{"lessonCode":"L1"}}})"));
    }
    PageCalls calls(view);
    QSignalSpy startedSpy(&fixture.plugin, &IToolPlugin::started);

    // The report carries a valid code in every row, so a missing opening can only mean the
    // student's path, which does not read it.
    emit view->sig_ready(jsonObject(R"({"lessonCode":"L1"})"));

    QCOMPARE(startedSpy.count(), teacherPath ? 1 : 0);
    // A started window was delivered no add, so on the student's path it opens with an empty
    // object; a created one replays the message it was opened with.
    const QString student = started ? "onSomethingAdded {}"
                                    : R"(onSomethingAdded {"data":{"data":{"lessonCode":"L1"}}})";
    QCOMPARE(calls.all(), QStringList{teacherPath ? "onSomethingAdded " + openingPayload("L1") : student});
}

void tst_PageReady::studentReplay_data()
{
    QTest::addColumn<QStringList>("deliveries");
    QTest::addColumn<QStringList>("calls");

    const QString add = R"({"data":{"items":[]},"type":"add"})";
    QTest::newRow("nothing delivered") << QStringList() << QStringList{"onSomethingAdded {}"};
    // Waiting changes are joined into one call, in order of delivery. Only the outer arrays are
    // merged: items [{"a":1}] and [[2]] give [{"a":1},[2]], the inner array staying whole.
    QTest::newRow("add and two changes")
        << QStringList({add, R"({"data":{"items":[{"a":1}]},"type":"change"})",
                        R"({"data":{"items":[[2]]},"type":"change"})"})
        << QStringList({"onSomethingAdded " + add, R"(onSomethingChanged {"items":[{"a":1},[2]]})"});
    // With no items to pass on, no change call is made.
    QTest::newRow("empty change") << QStringList({add, R"({"data":{"items":[]},"type":"change"})"})
                                  << QStringList{"onSomethingAdded " + add};
    QTest::newRow("changes without an add")
        << QStringList{R"({"data":{"items":[1]},"type":"change"})"}
        << QStringList({"onSomethingAdded {}", R"(onSomethingChanged {"items":[1]})"});
    QTest::newRow("an add supersedes what came before it")
        << QStringList({R"({"data":{"items":[1]},"type":"change"})", add,
                        R"({"data":{"items":[2]},"type":"change"})"})
        << QStringList({"onSomethingAdded " + add, R"(onSomethingChanged {"items":[2]})"});
}

void tst_PageReady::studentReplay()
{
    QFETCH(QStringList, deliveries);
    QFETCH(QStringList, calls);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    for (const QString &message : qAsConst(deliveries))
        fixture.plugin.recvData(view, jsonObject(message.toUtf8().constData()));
    PageCalls pageCalls(view);

    emit view->sig_ready(QJsonObject());

    QCOMPARE(pageCalls.all(), calls);
    QCOMPARE(pendingText(view), "absent");

    // The next document of the window (a reload) is given the same lesson again.
    const int before = pageCalls.count();
    emit view->sig_ready(QJsonObject());
    QCOMPARE(pageCalls.all().mid(before), calls);
    // Asked after the second replay, because a change taken by a ready window is part of later
    // replays and the probe would show up there.
    QVERIFY(takesChangesAtOnce(fixture.plugin, view));
}

void tst_PageReady::studentIgnoresReport()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    view->setProperty("LessonCode", QStringLiteral("keep"));
    PageCalls calls(view);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);
    LogCapture log;

    // A number would be refused on the teacher's side. Here it brings no refusal line, and the
    // page is opened all the same.
    emit view->sig_ready(jsonObject(R"({"lessonCode":5})"));
    emit view->sig_ready(jsonObject(R"({"lessonCode":"new"})"));

    QCOMPARE(log.lines, QStringList({R"(json info: {"lessonCode":5})", R"(json info: {"lessonCode":"new"})"}));
    QCOMPARE(started.count(), 0);
    QCOMPARE(calls.all(), QStringList({"onSomethingAdded {}", "onSomethingAdded {}"}));
    QCOMPARE(view->property("LessonCode").toString(), "keep");
}

QTEST_MAIN(tst_PageReady)
#include "tst_pageready.moc"
