// The web engine view and its page: reports reach the view's signals, and the view's
// calls reach the page's functions with their text as a plain string value.
#include "channelbridge.h"
#include "enginetest.h"
#include "logcapture.h"
#include "pageserver.h"
#include "pagesources.h"
#include "reportlog.h"
#include "textframe.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Milliseconds a wait may last. The waiting macros go on as soon as their condition holds, so the
// length costs time only where a test fails.
constexpr int LoadTimeout = 15000;

// A frame as our channel script hands it to the bridge.
QString frameOf(const QStringList &texts)
{
    // Each text is written as its length, a colon and the text itself, without separators: {"d0",
    // "ready", "{}"} becomes "2:d05:ready2:{}", and an empty text becomes "0:".
    QString frame;
    for (const QString &text : texts)
        TextFrame::append(frame, text);
    return frame;
}

// A bridge driven by the test alone, as the channel script would drive it, for a page
// of the portal's address.
struct BridgeOfItsOwn
{
    // The page and the bridge are given the same address, so reports from documents attached under
    // it count as coming from the portal's origin. Tests of foreign origins change one of the two
    // afterwards.
    explicit BridgeOfItsOwn(const QUrl &address)
        : portal(address)
    {
        page.setUrl(portal);
        bridge.setPortal(portal, QStringList());
    }

    const QUrl portal;
    // The bridge takes the view, the page and the log in its initializer, so these are declared
    // before it. Members are destroyed in reverse order, which lets the bridge go while all three
    // still exist.
    PluginWebView view;
    QWebEnginePage page;
    ViewLog log;
    ChannelBridge bridge{&view, &page, log};
};

// What the tests expect back from the page's reportState function. They pass false, and the error
// list is empty, so a text that ran as code and set window.ran, or an error the page noted, makes
// the comparison fail. Sent as the last call of a test, it also marks the point up to which the
// earlier calls have been dealt with.
QString stateWith(bool ran)
{
    return ReportLog::business(QStringLiteral("state"),
                               QJsonObject{{QStringLiteral("ran"), ran},
                                           {QStringLiteral("errors"), QJsonArray()}},
                               QString());
}

} // namespace

// Most tests share one view that initTestCase() loads once, since starting an engine and loading a
// page is slow; init() only empties the list of its reports. A test on the shared view must
// therefore leave the portal page loaded and ready for calls. Tests that navigate away, destroy
// the view or need documents of their own making build a separate view or a bare ChannelBridge,
// whose slots they call directly.
class tst_EngineBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void reportsMadeBeforeConnectingArriveInOrder();
    void sameReportTwiceArrivesTwice();
    void reportMadeWhileAReportIsDispatchedArrives();
    void loadingWritesNoLines();
    // Qt Test runs a slot named like a test with _data at its end first, then the test once for
    // each row, with init() before each run.
    void pageArgumentsAreRead_data();
    void pageArgumentsAreRead();
    void valuesCrossUnchanged_data();
    void valuesCrossUnchanged();
    void rawReportEventsAreChecked_data();
    void rawReportEventsAreChecked();
    void reportsNeedAnAttachedDocument_data();
    void reportsNeedAnAttachedDocument();
    void lateReportFromTheEarlierOrigin();
    void callsAreFramedForTheReadyDocument_data();
    void callsAreFramedForTheReadyDocument();
    void invokeJSHandsOverTheText_data();
    void invokeJSHandsOverTheText();
    void callOfAMissingFunctionIsDropped_data();
    void callOfAMissingFunctionIsDropped();
    void callThatThrowsIsNamed_data();
    void callThatThrowsIsNamed();
    void callsADocumentNeverSawAreNamed_data();
    void callsADocumentNeverSawAreNamed();
    void callAfterItsDocumentWentIsNamed();
    void callLongerThanTheChannelCarriesIsRefused();
    void rawCallEventsAreReadAsFrames_data();
    void rawCallEventsAreReadAsFrames();
    void eachMessageCarriesItsOwnName();
    void invokeRemovedJSCallsWithoutArguments();
    void callsFromReceiversFollowTheirCall_data();
    void callsFromReceiversFollowTheirCall();
    void receiverMayDestroyTheView();

private:
    // The page reports ready once more, so that calls reach it again, and says so.
    void reportReadyAgain();

    // Destroyed in reverse order: the log, which was built on the view, goes before the view, and
    // the view goes before the server it loads from.
    PageServer m_server;
    std::unique_ptr<PluginWebView> m_view;
    std::unique_ptr<ReportLog> m_log;
    // The reports and log lines of the one shared load, copied here because init() empties the
    // live list before the first test can look at it.
    QStringList m_loadReports;
    QStringList m_loadLines;
};

void tst_EngineBridge::initTestCase()
{
    // Without a port no page could load. A failure in initTestCase() keeps the tests from running,
    // instead of letting each one wait for its timeout.
    QVERIFY(m_server.isListening());
    // Made before the view, so that lines written while the engine starts are caught along with
    // those of the load.
    LogCapture log;
    m_view = std::make_unique<PluginWebView>();
    // Attached before the address is set, so that the first report of the load cannot be missed.
    m_log = std::make_unique<ReportLog>(m_view.get());
    m_view->setUrl(m_server.url(QStringLiteral("/portal.html")).toString());
    // The portal page makes two reports while it loads, ready and loaded. Only their number is
    // awaited here; reportsMadeBeforeConnectingArriveInOrder() checks what they say.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 2, LoadTimeout);
    m_loadReports = m_log->entries;
    m_loadLines = log.lines;
}

void tst_EngineBridge::init()
{
    // Runs before each data row as well. A report that arrives after its test has ended would land
    // in the next one's list, so a test has to wait for the last report it causes.
    m_log->entries.clear();
}

void tst_EngineBridge::reportReadyAgain()
{
    // The list may already hold the calling test's reports, so everything below counts from here.
    // Two entries are added, which callers that check the total must allow for.
    const int before = m_log->entries.size();
    QVERIFY(runInPage(*m_view, QStringLiteral("tamsel.ready({page: 'portal'});")));
    // The wait is needed before the call: a call goes only to a document that has reported ready,
    // and would be dropped if it were made sooner.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), before + 1, LoadTimeout);
    m_view->invokeJS(QStringLiteral("reportState"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), before + 2, LoadTimeout);
    // Comparing from the old end onwards also catches a stray report that arrived in between, as
    // it would shift the two expected ones.
    QCOMPARE(m_log->entries.mid(before), QStringList({ReportLog::ready(jsonObject(R"({"page":"portal"})")), stateWith(false)}));
}

void tst_EngineBridge::reportsMadeBeforeConnectingArriveInOrder()
{
    // Both reports were made before the channel was connected, so they had to be queued in the
    // page. The recorded copy is compared, as the live list is empty by now.
    const QStringList expected{
        ReportLog::ready(jsonObject(R"({"page":"portal"})")),
        ReportLog::business(QStringLiteral("loaded"), jsonObject(R"({"queued":true})"),
                            QStringLiteral("before the channel")),
    };
    QCOMPARE(m_loadReports, expected);
}

// The page's world sends its reports as one event object, dispatched again for each: a
// page's own listener of that event may report in turn while it is being dispatched.
void tst_EngineBridge::reportMadeWhileAReportIsDispatchedArrives()
{
    // The listener takes itself off first, or its own report would call it again without end. An
    // event that is still being dispatched cannot be dispatched a second time, so the inner report
    // needs handling of its own in the page.
    QVERIFY(runInPage(*m_view, QStringLiteral("document.addEventListener('tamsel:report', function inner() {"
                                              "    document.removeEventListener('tamsel:report', inner);"
                                              "    tamsel.business('inner', {}, '');"
                                              "});"
                                              "tamsel.business('outer', {}, '');"
                                              "tamsel.business('after', {}, '');")));
    // The nested report comes after the one that caused it and before the next statement's: outer,
    // inner, after. A lost or reordered report keeps the lists unequal until the timeout.
    QStringList expected;
    for (const char *name : {"outer", "inner", "after"})
        expected << ReportLog::business(QLatin1String(name), QJsonObject(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries, expected, LoadTimeout);
}

// The channel warns of what it cannot publish as it should: the bridge gives it nothing
// to say. Only the engine's sandbox, off when the tests run as root, is spoken of.
void tst_EngineBridge::loadingWritesNoLines()
{
    // These lines were collected in initTestCase(). The search leaves out the first letter so that
    // it matches both "Sandbox" and "sandbox".
    QStringList lines;
    std::copy_if(m_loadLines.cbegin(), m_loadLines.cend(), std::back_inserter(lines),
                 [](const QString &line) { return !line.contains(QLatin1String("andbox")); });
    QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
}

// Reports cross as writes of one property: a write of the value it already holds still counts.
void tst_EngineBridge::sameReportTwiceArrivesTwice()
{
    // Name, event and text are the same in both reports, so the two written values have nothing to
    // tell them apart unless the sender sees to it. Were the second taken for no change, one entry
    // would arrive and the wait would run out.
    QVERIFY(runInPage(*m_view, QStringLiteral("tamsel.business('twice', {n: 1}, 't');"
                                              "tamsel.business('twice', {n: 1}, 't');")));
    const QString twice = ReportLog::business(QStringLiteral("twice"), jsonObject(R"({"n":1})"), QStringLiteral("t"));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries, QStringList({twice, twice}), LoadTimeout);
}

void tst_EngineBridge::pageArgumentsAreRead_data()
{
    // A JavaScript expression, as the test places it behind "var returned = ". Rows that need
    // statements wrap them in a function that is called at once.
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("returned");
    QTest::addColumn<QStringList>("expected");
    // Why the page's tamsel object refused the report, as the view and the page's console
    // say it; empty when it took the report.
    QTest::addColumn<QString>("refusal");

    // A row pairs three outcomes: what the call returns to the page, what reaches the view, and
    // the refusal text. A refused report returns false and leaves the second empty; the rows about
    // items return true, deliver their event and still carry a text.
    const QStringList none;
    const QString ready = QStringLiteral("tamsel.ready refused its report, which ");
    QTest::newRow("report as a string") << "tamsel.ready('L1')" << false << none << ready + "is a string, not an object";
    QTest::newRow("report as an array") << "tamsel.ready(['L1'])" << false << none << ready + "is an array, not an object";
    QTest::newRow("report as null") << "tamsel.ready(null)" << false << none << ready + "is null, not an object";
    // A missing argument stands for an empty report and is taken, unlike an explicit null, which
    // the row above has refused.
    QTest::newRow("report missing") << "tamsel.ready()" << true << QStringList{ReportLog::ready(QJsonObject())} << QString();
    // The expected text stops inside the parenthesis, because the engine goes on to describe the
    // cycle in its own words. The test compares only the beginning of the reason.
    QTest::newRow("report with a cycle")
        << "(function () { var o = {lessonCode: 'L1'}; o.self = o; return tamsel.ready(o); })()" << false << none
        << ready + "cannot be written as JSON (TypeError: Converting circular structure to JSON";
    QTest::newRow("report with a BigInt") << "tamsel.ready({n: BigInt(1)})" << false << none
                                          << ready + "cannot be written as JSON (TypeError: Do not know how to serialize a BigInt)";
    QTest::newRow("report whose toJSON throws")
        << "tamsel.ready({toJSON: function () { throw new Error('no'); }})" << false << none
        << ready + "cannot be written as JSON (Error: no)";
    // The argument is an object, yet its JSON text would be "5". The check must therefore look at
    // what toJSON gave, and not just at the argument's type.
    QTest::newRow("report whose toJSON gives a number")
        << "tamsel.ready({toJSON: function () { return 5; }})" << false << none << ready + "is written by its toJSON as no object";
    QTest::newRow("report whose toJSON gives an object")
        << "tamsel.ready({toJSON: function () { return {lessonCode: 'L2'}; }})" << true
        << QStringList{ReportLog::ready(jsonObject(R"({"lessonCode":"L2"})"))} << QString();
    // JSON has no functions, so JSON.stringify leaves such a member out and the rest of the report
    // still counts.
    QTest::newRow("report with a function member")
        << "tamsel.ready({lessonCode: 'L1', f: function () {}})" << true
        << QStringList{ReportLog::ready(jsonObject(R"({"lessonCode":"L1"})"))} << QString();
    QTest::newRow("report with escapes and non-ASCII")
        << "tamsel.ready({title: 'Gr\\u00fc\\u00dfe \\u2028\\u2029 </script> \"q\" \\\\'})" << true
        << QStringList{ReportLog::ready(QJsonObject{
               {QStringLiteral("title"),
                QStringLiteral("Gr\u00fc\u00dfe \u2028\u2029 </script> \"q\" \\")}})}
        << QString();
    // nestedSource(1024) wraps the innermost object 1023 times, which gives 1024 levels, the
    // deepest that is taken. The row with 1025 below is the first one refused.
    QTest::newRow("report nested as deep as the view reads")
        << "tamsel.ready(" + nestedSource(1024) + ")" << true << QStringList{ReportLog::ready(nestedObject(1024))}
        << QString();
    // At the limit already, so counting the bracket inside the string as one more level would
    // refuse this report wrongly.
    QTest::newRow("report nested as deep as the view reads, with a bracket in a string")
        << "tamsel.ready(" + nestedSource(1024, "[") + ")" << true
        << QStringList{ReportLog::ready(nestedObject(1024, "["))} << QString();
    QTest::newRow("report nested one level deeper") << "tamsel.ready(" + nestedSource(1025) + ")" << false << none
                                                    << ready + "nests deeper than the 1024 levels a report may have";
    // The object is built in a loop, which needs no deep stack, but writing it as JSON recurses
    // and overflows. The reason is thus the exception's and not the one about 1024 levels.
    QTest::newRow("report nested beyond the page's stack")
        << "tamsel.ready(" + nestedSource(200000) + ")" << false << none
        << ready + "cannot be written as JSON (RangeError: Maximum call stack size exceeded)";
    // The JSON text of {"a":""} has 8 characters, so sizedSource() repeats the x length - 8 times,
    // and the text is exactly MaxTextLength long.
    QTest::newRow("report as long as the channel carries")
        << "tamsel.ready(" + sizedSource(ChannelBridge::MaxTextLength) + ")" << true
        << QStringList{ReportLog::ready(sizedObject(ChannelBridge::MaxTextLength))} << QString();
    // The refusal spells both numbers out, 33554432 being the limit and 33554433 one more. A
    // change of MaxTextLength has to be made here too.
    QTest::newRow("report one character longer")
        << "tamsel.ready(" + sizedSource(ChannelBridge::MaxTextLength + 1) + ")" << false << none
        << ready + "is 33554433 characters of JSON, more than the 33554432 a report carries";

    const QString business = QStringLiteral("tamsel.business refused \"onSomethingChanged\": its event (the second argument) ");
    const QString noItems = QStringLiteral("tamsel.business sent onSomethingChanged without items: its \"items\" is ");
    // A name that is not a string arrives as an empty one, and the event itself still counts.
    QTest::newRow("name as a number")
        << "tamsel.business(7, {items: [1]}, 't')" << true
        << QStringList{ReportLog::business(QString(), jsonObject(R"({"items":[1]})"), QStringLiteral("t"))} << QString();
    QTest::newRow("event as a string") << "tamsel.business('onSomethingChanged', 'items', 't')" << false << none
                                       << business + "is a string, not an object";
    // The name is an object here, so the refusal cannot quote it and says what it is instead. The
    // name alone would not stop the report, as the row above shows; the string in the event's
    // place does.
    QTest::newRow("arguments swapped") << "tamsel.business({items: []}, 'onSomethingChanged')" << false << none
                                       << "tamsel.business refused an event whose name is an object: its event "
                                          "(the second argument) is a string, not an object";
    QTest::newRow("event as an array") << "tamsel.business('onSomethingChanged', [{q: 1}], '')" << false << none
                                       << business + "is an array, not an object";
    QTest::newRow("event nested one level too deep")
        << "tamsel.business('onSomethingChanged', " + nestedSource(1025) + ", '')" << false << none
        << business + "nests deeper than the 1024 levels a report may have";
    // The change still leaves, as the page API has it; its author hears that it carries nothing.
    QTest::newRow("items as an object") << "tamsel.business('onSomethingChanged', {items: {q: 1}}, '')" << true
                                        << QStringList{ReportLog::business(QStringLiteral("onSomethingChanged"),
                                                                           jsonObject(R"({"items":{"q":1}})"), QString())}
                                        << noItems + "an object, not an array, and the change carries none";
    QTest::newRow("items missing") << "tamsel.business('onSomethingChanged', {}, '')" << true
                                   << QStringList{ReportLog::business(QStringLiteral("onSomethingChanged"), QJsonObject(),
                                                                      QString())}
                                   << noItems + "missing, and the change carries none";
    QTest::newRow("items of another event are its own") << "tamsel.business('onSomethingRemoved', {items: 1}, '')" << true
                                                        << QStringList{ReportLog::business(QStringLiteral("onSomethingRemoved"),
                                                                                           jsonObject(R"({"items":1})"),
                                                                                           QString())}
                                                        << QString();
    // The third argument is treated like the name: anything but a string arrives as empty text,
    // without a refusal.
    QTest::newRow("text as an object")
        << "tamsel.business('onSomethingRemoved', {}, {a: 1})" << true
        << QStringList{ReportLog::business(QStringLiteral("onSomethingRemoved"), QJsonObject(), QString())} << QString();
    QTest::newRow("business without arguments") << "tamsel.business()" << true
                                                 << QStringList{ReportLog::business(QString(), QJsonObject(), QString())}
                                                 << QString();

    // The assignment must have no effect on the page's tamsel. If it did, the call behind it would
    // fail, and so would the end marker and the rows and tests that follow on the same page.
    QTest::newRow("tamsel cannot be replaced")
        << "(function () { window.tamsel = null; return tamsel.ready({still: 'here'}); })()" << true
        << QStringList{ReportLog::ready(jsonObject(R"({"still":"here"})"))} << QString();
    // The warning must not go through the function the page can overwrite. The replacement stays
    // in force for the rest of the run, since the page is shared.
    QTest::newRow("a console the page replaced still warns")
        << "(function () { console.warn = function () {}; return tamsel.ready(7); })()" << false << none
        << ready + "is a number, not an object";
}

void tst_EngineBridge::pageArgumentsAreRead()
{
    // The rows run one after another in the same page. The script declares its result with var,
    // because a second let of the same name in one global scope would be an error.
    QFETCH(QString, call);
    QFETCH(bool, returned);
    QFETCH(QStringList, expected);
    QFETCH(QString, refusal);

    // Both the capture and the spy are in place before the script runs, so they hold what this row
    // alone caused.
    LogCapture log;
    QSignalSpy refused(m_view.get(), &PluginWebView::sig_reportRefused);
    // What the call returned, then an end marker: everything before it has been delivered.
    QVERIFY(runInPage(*m_view, QStringLiteral("var returned = %1; tamsel.business('returned', {value: returned}, '');")
                                   .arg(call)));
    expected.append(ReportLog::business(QStringLiteral("returned"), QJsonObject{{QStringLiteral("value"), returned}},
                                        QString()));
    // The end marker is among the expected entries. Once the number is right nothing of this call
    // is still on its way, and the full comparison can then show a difference at once instead of
    // after a timeout.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
    // The view says why, once; the page's own console said it to the author too.
    QStringList reasons;
    for (const QList<QVariant> &arguments : refused)
        reasons.append(arguments.value(0).toString());
    // Exactly one reason for a row with a refusal text and none for the others, so a report
    // refused twice, or an accepted one that raises a complaint, fails as well.
    QCOMPARE(reasons.size(), refusal.isEmpty() ? 0 : 1);
    if (!refusal.isEmpty()) {
        QVERIFY2(reasons.first().startsWith(refusal), qPrintable(reasons.first()));
        // The console's warning comes back through the log behind this prefix, with the page's own
        // label "tamsel: " ahead of the reason.
        const QStringList warned =
            linesStartingWith(log.lines, QStringLiteral("PluginWebView: the view's script told the page's console: "));
        QCOMPARE(warned.size(), 1);
        QVERIFY2(warned.first().contains(QStringLiteral(": tamsel: ") + refusal), qPrintable(warned.first()));
    }
}

void tst_EngineBridge::valuesCrossUnchanged_data()
{
    // The escapes are doubled so that JavaScript resolves them in the page, while the expected
    // objects hold the finished characters. A layer that strips a byte order mark or unescapes
    // once too often shows up as a difference.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QJsonObject>("expected");

    const QString v = QStringLiteral("v");
    QTest::newRow("byte order mark starting a string") << "{v: '\\ufeffx'}" << QJsonObject{{v, QStringLiteral("\uFEFFx")}};
    QTest::newRow("byte order mark alone") << "{v: '\\ufeff'}" << QJsonObject{{v, QStringLiteral("\uFEFF")}};
    QTest::newRow("byte order mark inside a string") << "{v: 'a\\ufeffb'}" << QJsonObject{{v, QStringLiteral("a\uFEFFb")}};
    QTest::newRow("byte order mark starting a key") << "{'\\ufeffk': 1}" << QJsonObject{{QStringLiteral("\uFEFFk"), 1}};
    QTest::newRow("byte order marks in an array")
        << "{v: ['\\ufeff', '\\ufeff\\ufeff']}" << QJsonObject{{v, QJsonArray{QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFF")}}};
    // The expected text is joined from a single NUL character and three more, four in all. Code
    // that took the NUL for the end of the string would deliver it empty.
    QTest::newRow("NUL and control characters")
        << "{v: '\\u0000\\u0001\\t\\n'}" << QJsonObject{{v, QString(QChar(0)) + QStringLiteral("\u0001\t\n")}};
    // The page writes the surrogate pair d83d de00. 0x3d times 0x400 is 0xf400; with 0x200 from
    // the second half and 0x10000 added, that is U+1F600, the one character expected.
    QTest::newRow("characters outside the BMP") << "{v: '\\ud83d\\ude00'}" << QJsonObject{{v, QStringLiteral("\U0001F600")}};
    QTest::newRow("line and paragraph separators") << "{v: '\\u2028\\u2029'}" << QJsonObject{{v, QStringLiteral("\u2028\u2029")}};
    QTest::newRow("noncharacters") << "{v: '\\uffff\\ufffe'}" << QJsonObject{{v, QStringLiteral("\uFFFF\uFFFE")}};
    // The page's string is a backslash, a quote, and then a backslash followed by u0041 as plain
    // letters. Unescaped a second time, the end would turn into the letter A.
    QTest::newRow("backslashes and quotes") << "{v: '\\\\\"\\\\u0041'}" << QJsonObject{{v, QStringLiteral("\\\"\\u0041")}};
    QTest::newRow("empty key") << "{'': 1}" << QJsonObject{{QString(), 1}};
    // 2 to the power of 53 less 1, the last whole number up to which a double holds each integer.
    // JavaScript numbers and the expected value are both doubles.
    QTest::newRow("largest exact integer") << "{v: 9007199254740991}" << QJsonObject{{v, 9007199254740991.0}};
    // The largest finite double, the smallest positive one and a fraction with no exact binary
    // form: rounding on the way through text would change them.
    QTest::newRow("extreme doubles")
        << "{v: [1.7976931348623157e308, 5e-324, -0.1]}" << QJsonObject{{v, QJsonArray{1.7976931348623157e308, 5e-324, -0.1}}};
    QTest::newRow("null, booleans and empty containers")
        << "{v: [null, true, false, {}, []]}" << QJsonObject{{v, QJsonArray{QJsonValue::Null, true, false, QJsonObject(), QJsonArray()}}};
}

void tst_EngineBridge::valuesCrossUnchanged()
{
    QFETCH(QString, source);
    QFETCH(QJsonObject, expected);

    // The source stands as an argument of the call, where its braces are read as an object and not
    // as a block of statements.
    QVERIFY(runInPage(*m_view, QStringLiteral("tamsel.business('value', %1, '');").arg(source)));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{ReportLog::business(QStringLiteral("value"), expected, QString())});
}

void tst_EngineBridge::rawReportEventsAreChecked_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("refused");

    // Pages may send the bridge's own event themselves: only well-formed ones count. Its
    // detail is a frame of texts, each as its length, a colon and the text; the view
    // reads it behind the document's id.
    const QString notAFrame = QStringLiteral("PluginWebView: refused a page report that is not a frame of texts");
    const QString noKind = QStringLiteral("PluginWebView: refused a page report of no known kind");
    // The detail is a JavaScript expression, quotes included. This one is text without any length
    // in front; the next claims 9 characters where 2 are left, and the one after has an x where
    // the colon belongs.
    QTest::newRow("not a frame") << "'[\"ready\"'" << notAFrame;
    QTest::newRow("a frame cut short") << "'5:ready9:{}'" << notAFrame;
    QTest::newRow("a length that is not a number") << "'5:ready2x{}'" << notAFrame;
    QTest::newRow("of an unknown kind") << "'6:launch2:{}'" << noKind;
    // Only a string can be a frame. An event with another kind of detail is expected to vanish
    // without a line in the log.
    QTest::newRow("with an object detail") << "{a: 1}" << QString();
    QTest::newRow("with a number detail") << "5" << QString();
    // Well formed as a frame, but a ready report is its kind and one object. The additional empty
    // text makes the number wrong, so the complaint is about the kind.
    QTest::newRow("a report with a text too many") << "'5:ready2:{}0:'" << noKind;
    QTest::newRow("a business event without its text") << "'8:business1:n2:{}'" << noKind;
    // The real document id is put in front of what the page sends. The page's own "d0" then stands
    // where the kind is expected, so a page cannot speak for another document.
    QTest::newRow("naming a document of its own") << "'2:d05:ready2:{}'" << noKind;
    // The length matches, as [1,2] has 5 characters, and so do the two below with 3 each. The
    // frame is read without complaint and only the JSON inside is refused.
    QTest::newRow("whose report is not an object")
        << "'5:ready5:[1,2]'" << "PluginWebView: refused a page report that is not a JSON object (not an object)";
    QTest::newRow("whose report is not JSON")
        << "'5:ready3:{1}'" << "PluginWebView: refused a page report that is not a JSON object (unterminated object)";
    QTest::newRow("whose event is not JSON")
        << "'8:business1:n1:{0:'" << "PluginWebView: refused a page report that is not a JSON object (unterminated object)";
}

void tst_EngineBridge::rawReportEventsAreChecked()
{
    QFETCH(QString, detail);
    QFETCH(QString, refused);

    LogCapture log;
    QVERIFY(runInPage(*m_view, QStringLiteral("document.dispatchEvent(new CustomEvent('tamsel:report', {detail: %1}));"
                                              "tamsel.business('end', {}, '');")
                                   .arg(detail)));
    const QString end = ReportLog::business(QStringLiteral("end"), QJsonObject(), QString());
    // The valid end report follows the raw event in the same script. Its arrival as the sole entry
    // shows that the raw event was dealt with and produced no report.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries, QStringList{end}, LoadTimeout);
    QCOMPARE(linesStartingWith(log.lines, QStringLiteral("PluginWebView:")),
             refused.isEmpty() ? QStringList() : QStringList{refused});
}

void tst_EngineBridge::reportsNeedAnAttachedDocument_data()
{
    // The ids attached beforehand, the frames then handed to the bridge, and the log lines
    // expected in order. Here the frames start with the document's id, which the page's own events
    // lack.
    QTest::addColumn<QStringList>("attached");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("lines");

    const QString noAddress = QStringLiteral("PluginWebView: refused a page report from a document that named no address");
    const QString noId = QStringLiteral("PluginWebView: refused a page report without a document id");
    const QString notAFrame = QStringLiteral("PluginWebView: refused a page report that is not a frame of texts");
    const QString noKind = QStringLiteral("PluginWebView: refused a page report of no known kind");
    // The bridge serves no origin yet: a document it knows is dropped for its origin.
    const QString notServed = QStringLiteral("PluginWebView: dropped a page report from another origin: ")
        + m_server.origin();
    // One report of either kind, so a row that refuses both for the same reason expects its line
    // twice.
    const auto reportsOf = [](const QString &document) {
        return QStringList{frameOf({document, "ready", "{}"}), frameOf({document, "business", "n", "{}", ""})};
    };
    // d0 to d8, one more than the bridge remembers.
    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << QStringLiteral("d%1").arg(i);
    QTest::newRow("no document attached") << QStringList() << reportsOf("d0") << QStringList{noAddress, noAddress};
    QTest::newRow("another document attached") << QStringList{"d1"} << reportsOf("d0") << QStringList{noAddress, noAddress};
    // Attaching d8 pushes out d0, whose reports are then treated like those of a document that
    // never attached.
    QTest::newRow("pushed out by eight later documents") << nine << reportsOf("d0") << QStringList{noAddress, noAddress};
    // Without d0 the list is d1 to d8, exactly eight, so d1 is still known. Its reports get past
    // the id check and fail only at the origin, which tells the two limits apart.
    QTest::newRow("the oldest of eight documents") << QStringList(nine.mid(1)) << reportsOf("d1") << QStringList{notServed, notServed};
    // Three lines for two reports: attaching with an empty id is itself refused and logged.
    QTest::newRow("without an id") << QStringList{""} << reportsOf("") << QStringList{noId, noId, noId};
    QTest::newRow("an id longer than the script makes")
        << QStringList() << reportsOf(QString(65, QLatin1Char('a'))) << QStringList{noId, noId};
    // The frame is read before anything else: none of these is looked at any further.
    QTest::newRow("not a frame")
        << QStringList{"d0"} << QStringList{"", "d0", "2:d05:read", "2:d05:ready2x{}", "x2:d0", "-1:"}
        << QStringList{noId, notAFrame, notAFrame, notAFrame, notAFrame, notAFrame};
    // The first claims 3 characters where 2 are left. The others claim lengths of ten and eleven
    // digits; 1234567890 still fits into 32 bits and 12345678901 does not, and neither may be
    // taken for a length that fits.
    QTest::newRow("a frame cut short")
        << QStringList{"d0"} << QStringList{"2:d05:ready3:{}", "2:d05:ready1234567890:{}", "2:d05:ready12345678901:{}"}
        << QStringList{notAFrame, notAFrame, notAFrame};
    // The longest report is a business one with five texts: id, kind, name, event and text. The
    // sixth is refused while the frame is being read, before its kind matters.
    QTest::newRow("a frame of more texts than any report has")
        << QStringList{"d0"} << QStringList{frameOf({"d0", "business", "n", "{}", "", ""})} << QStringList{notAFrame};
    // Proper frames with a known document, but the kind is missing, unknown, spelt with a capital,
    // or followed by too few or too many texts.
    QTest::newRow("of no known kind")
        << QStringList{"d0"}
        << QStringList{frameOf({"d0"}), frameOf({"d0", "launch", "{}"}), frameOf({"d0", "ready"}),
                       frameOf({"d0", "ready", "{}", ""}), frameOf({"d0", "business", "n", "{}"}),
                       frameOf({"d0", "Ready", "{}"})}
        << QStringList{noKind, noKind, noKind, noKind, noKind, noKind};
}

// Only our script reaches the bridge's slots; these are the frames it never sends.
void tst_EngineBridge::reportsNeedAnAttachedDocument()
{
    QFETCH(QStringList, attached);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, lines);

    PluginWebView view;
    QWebEnginePage page;
    ViewLog viewLog;
    // setPortal() is left out on purpose, so no origin is served and even a known document's
    // report gets no further than the origin check.
    ChannelBridge bridge(&view, &page, viewLog);
    QSignalSpy ready(&view, &PluginWebView::sig_ready);
    QSignalSpy business(&view, &PluginWebView::sig_business);
    // In place before the ids are attached, as attach() may write a line that belongs to the
    // expected ones.
    LogCapture log;
    for (const QString &id : attached)
        bridge.attach(id, m_server.url(QStringLiteral("/portal.html")).toString());
    for (const QString &frame : frames)
        bridge.report(frame);

    // The slots were called directly, so the outcome is already there and no wait is needed.
    // Neither signal may have been sent in any row.
    QCOMPARE(ready.count() + business.count(), 0);
    QCOMPARE(linesStartingWith(log.lines, QStringLiteral("PluginWebView:")), lines);
}

// The window is opened again at another origin (production and pre-release, say): a
// report that a document of the earlier origin sends late no longer counts, while one
// of the new origin does.
void tst_EngineBridge::lateReportFromTheEarlierOrigin()
{
    PluginWebView view;
    QWebEnginePage page;
    ViewLog viewLog;
    const QUrl earlier = m_server.url(QStringLiteral("/portal.html"));
    QUrl later = earlier;
    later.setHost(QStringLiteral("localhost"));
    ChannelBridge bridge(&view, &page, viewLog);
    bridge.setPortal(earlier, QStringList());
    page.setUrl(earlier);
    bridge.attach(QStringLiteral("d0"), earlier.toString());

    // As the view opens an address: the portal first, then the page's own address.
    bridge.setPortal(later, QStringList());
    page.setUrl(later);
    bridge.attach(QStringLiteral("d1"), later.toString());
    QSignalSpy ready(&view, &PluginWebView::sig_ready);
    LogCapture log;
    // Both documents are attached and known by now. The first report can thus fail only for the
    // address its document gave when it attached, which is no longer the portal's.
    bridge.report(frameOf({"d0", "ready", R"({"from":"earlier"})"}));
    bridge.report(frameOf({"d1", "ready", R"({"from":"later"})"}));

    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.value(0).value(0).toJsonObject().value("from").toString(), "later");
    // The line names the origin the report came from, the earlier one, and there is just this one
    // line: the second report was accepted in silence.
    QCOMPARE(linesStartingWith(log.lines, QStringLiteral("PluginWebView:")),
             QStringList{"PluginWebView: dropped a page report from another origin: " + m_server.origin()});
}

void tst_EngineBridge::callsAreFramedForTheReadyDocument_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("frames");

    // Steps: "attach ID", "ready ID", "call", "removed", "portal" (the address given
    // again), "leave" (the page goes to another origin on its own).
    const QString call = QStringLiteral("1:f1:t");
    QTest::newRow("to the document that reported ready")
        << QStringList{"attach d0", "ready d0", "call"} << QStringList{"2:d0" + call};
    // Attaching is not enough: the call is dropped and not kept for later.
    QTest::newRow("none before a document reports ready") << QStringList{"attach d0", "call"} << QStringList();
    // A document that attached since is not the one that reported ready: it drops the call.
    QTest::newRow("to the ready document, not one that attached later")
        << QStringList{"attach d0", "ready d0", "attach d1", "call"} << QStringList{"2:d0" + call};
    QTest::newRow("to the later of two ready documents")
        << QStringList{"attach d0", "attach d1", "ready d0", "ready d1", "call"} << QStringList{"2:d1" + call};
    // The length 18 is that of "onSomethingRemoved", and no text follows it, unlike an ordinary
    // call. Neither the call after the removal nor a second removal sends anything.
    QTest::newRow("nothing after the removal")
        << QStringList{"attach d0", "ready d0", "removed", "call", "removed"} << QStringList{"2:d018:onSomethingRemoved"};
    // Giving the address again forgets the ready document even though the address is the same, as
    // the page is about to be loaded anew.
    QTest::newRow("nothing once the address is given again")
        << QStringList{"attach d0", "ready d0", "portal", "call"} << QStringList();
    // The document whose report was dropped hears why, in its console.
    QTest::newRow("nothing once the page shows another origin")
        << QStringList{"attach d0", "ready d0", "leave", "call", "ready d0", "call"}
        << QStringList{frameOf({"d0", "", "the window dropped this report: http://127.0.0.1:1 is not an origin of the portal"})};
    // d9 never attached, so its report must not take the calls away from d0.
    QTest::newRow("a ready report of a document that did not attach counts for nothing")
        << QStringList{"attach d0", "ready d0", "ready d9", "call"} << QStringList{"2:d0" + call};
}

void tst_EngineBridge::callsAreFramedForTheReadyDocument()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, frames);

    // The steps drive the bridge's slots directly, so no script has to run in the page and each
    // order of events can be played exactly.
    BridgeOfItsOwn rig(m_server.url(QStringLiteral("/portal.html")));
    ChannelBridge &bridge = rig.bridge;
    QWebEnginePage &page = rig.page;
    const QUrl &portal = rig.portal;
    QSignalSpy called(&bridge, &ChannelBridge::called);
    for (const QString &step : steps) {
        // What follows the first space, thus the id for "attach d0" and nothing for a step of one
        // word.
        const QString id = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("attach")))
            bridge.attach(id, portal.toString());
        else if (step.startsWith(QLatin1String("ready")))
            bridge.report(frameOf({id, "ready", "{}"}));
        else if (step == QLatin1String("call"))
            bridge.callPage("f", "t");
        else if (step == QLatin1String("removed"))
            bridge.callPageRemoved();
        else if (step == QLatin1String("leave"))
            page.setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/elsewhere.html")));
        else
            bridge.setPortal(portal, QStringList());
    }
    // called was emitted during the steps, so the frames can be compared without a wait. They are
    // compared whole, the id in front included.
    QStringList sent;
    for (const QList<QVariant> &arguments : called)
        sent << arguments.value(0).toString();
    QCOMPARE(sent, frames);
}

void tst_EngineBridge::invokeJSHandsOverTheText_data()
{
    // Each text would end or break a string literal, or be changed by some layer, if it were
    // pasted into script source. The ones that carry code set window.ran, which the page's state
    // report would then show.
    QTest::addColumn<QString>("text");

    QTest::newRow("compact JSON payload") << QStringLiteral(R"({"items":[{"title":"Q1","n":2}]})");
    QTest::newRow("double quotes") << QStringLiteral(R"(say "hi" and "bye")");
    QTest::newRow("single quotes") << QStringLiteral("it's 'quoted'");
    QTest::newRow("backslashes") << QStringLiteral(R"(a\b\\c\n\u0041\)");
    QTest::newRow("closing script tag")
        << QStringLiteral("</script><script>window.ran = true;</script>");
    // This character and the next count as line ends in JavaScript source, and older engines did
    // not allow them inside a quoted string, although JSON does.
    QTest::newRow("line separator") << QStringLiteral("one\u2028two");
    QTest::newRow("paragraph separator") << QStringLiteral("one\u2029two");
    QTest::newRow("non-ASCII") << QStringLiteral("Gr\u00fc\u00dfe, \u4f60\u597d, \U0001F600");
    QTest::newRow("control characters") << QStringLiteral("tab\tnew\nline\r\u0001end");
    // The quote and parenthesis would close a call that had been put together as source, the
    // middle would run, and the rest would keep the script valid. The next rows do the same for
    // other kinds of quotes.
    QTest::newRow("code in double quotes") << QStringLiteral(R"("); window.ran = true; (")");
    QTest::newRow("code in single quotes") << QStringLiteral("'); window.ran = true; ('");
    QTest::newRow("code in a template") << QStringLiteral("`${window.ran = true}`");
    QTest::newRow("code closing the call") << QStringLiteral("x\")}); window.ran = true; //");
    QTest::newRow("byte order mark first") << QStringLiteral("\uFEFF{\"v\":\"\uFEFFx\"}");
    QTest::newRow("empty text") << QString();
}

void tst_EngineBridge::invokeJSHandsOverTheText()
{
    QFETCH(QString, text);
    QSignalSpy invoked(m_view.get(), &PluginWebView::sig_invoked);
    // A call that ran has no outcome: nothing crosses back for it.
    QSignalSpy failed(m_view.get(), &PluginWebView::sig_callFailed);

    // Two calls in a row: the first hands the text over, and the second asks for the page's state,
    // so it is answered after the text had its chance to run.
    m_view->invokeJS(QStringLiteral("onSomethingAdded"), text);
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    // The page sends the text back as a member of an object, so the comparison covers the way into
    // the page as well as the way out.
    const QStringList expected{
        ReportLog::business(QStringLiteral("added"), QJsonObject{{QStringLiteral("text"), text}}, QString()),
        stateWith(false),
    };
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
    // The host hears of both calls in the order they were made, each with its name and its
    // unchanged text.
    const QList<QList<QVariant>> calls{{QStringLiteral("onSomethingAdded"), text},
                                       {QStringLiteral("reportState"), QString()}};
    QCOMPARE(QList<QList<QVariant>>(invoked), calls);
    QCOMPARE(failed.size(), 0);
}

void tst_EngineBridge::callLongerThanTheChannelCarriesIsRefused()
{
    LogCapture log;
    // One character above the limit, 33554433 in all, the same boundary as for reports. The
    // refusal must cost only this call: the small one after it still has to arrive.
    m_view->invokeJS(QStringLiteral("onSomethingAdded"), QString(ChannelBridge::MaxTextLength + 1, QLatin1Char('x')));
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{stateWith(false)});
    // The whole line is looked for, the number included, so the log has to name the length of the
    // refused text and not the limit.
    QVERIFY(log.lines.contains(QStringLiteral("PluginWebView: refused a page call of %1 characters, more than the "
                                              "channel carries")
                                   .arg(ChannelBridge::MaxTextLength + 1)));
}

void tst_EngineBridge::callOfAMissingFunctionIsDropped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    // %1 takes the name that was looked up. The text stops in the middle of a sentence because the
    // test compares only the beginning of the reason.
    const QString undefinedReason = QStringLiteral("found no function window.%1 in the page (a function declared "
                                                   "with const, let or class");
    QTest::newRow("name the page does not define") << QStringLiteral("noSuchFunction")
                                                   << undefinedReason.arg("noSuchFunction");
    QTest::newRow("misspelt name") << QStringLiteral("onSomethingChangd") << undefinedReason.arg("onSomethingChangd");
    // At the top level of a script, const, let and class make no property of window, so a function
    // declared that way exists in the page and still cannot be found by its name.
    QTest::newRow("function declared with const") << QStringLiteral("constFunction") << undefinedReason.arg("constFunction");
    QTest::newRow("name of a number") << QStringLiteral("notAFunction")
                                      << "found no function in the page: window.notAFunction is a number";
    QTest::newRow("name of an object") << QStringLiteral("tamsel") << "found no function in the page: window.tamsel is an object";
    QTest::newRow("empty name") << QString() << "found no function: a page function has a name";
    // The name is looked up as a property and not evaluated, so the code in it stays part of a
    // name that nothing has.
    QTest::newRow("name with code in it") << QStringLiteral("x'); window.ran = true; ('")
                                          << undefinedReason.arg("x'); window.ran = true; ('");
    // The lookup finds something here, the prototype object behind window. Being found is not
    // enough; it must also be a function.
    QTest::newRow("name of the prototype") << QStringLiteral("__proto__")
                                           << "found no function in the page: window.__proto__ is an object";
}

void tst_EngineBridge::callOfAMissingFunctionIsDropped()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QSignalSpy failed(m_view.get(), &PluginWebView::sig_callFailed);

    // The text is valid in itself, so the name alone decides. The state request after it shows
    // that a call without a function does not hold up the next one.
    m_view->invokeJS(name, QStringLiteral("{}"));
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    // The page's state arrives alone: no report, no error, nothing ran.
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{stateWith(false)});
    // The view says which call had no function, and why; it comes before the state's report.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().value(0).toString(), name);
    QVERIFY2(failed.first().value(1).toString().startsWith(reason), qPrintable(failed.first().value(1).toString()));
}

// A function that throws is named with its exception, and the exception goes on to the
// page's own error handlers as it was.
void tst_EngineBridge::callThatThrowsIsNamed_data()
{
    // A JavaScript expression whose value is thrown. Anything can be thrown in JavaScript, not
    // only an Error, so the reason must be written for other values too.
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("an Error") << "new Error('thrown here')" << "threw: Uncaught Error: thrown here";
    QTest::newRow("a string") << "'plain text'" << "threw: Uncaught plain text";
    // Turning this value into text throws once more. What stands after "threw: " is left open;
    // that the call is still named is what counts.
    QTest::newRow("a value whose toString throws")
        << "{toString: function () { throw new Error('again'); }}" << "threw: ";
}

void tst_EngineBridge::callThatThrowsIsNamed()
{
    QFETCH(QString, thrown);
    QFETCH(QString, reason);
    QSignalSpy failed(m_view.get(), &PluginWebView::sig_callFailed);

    // The value is left in window for the page's throwing function to pick up. It cannot travel
    // with the call, which carries nothing but text.
    QVERIFY(runInPage(*m_view, QStringLiteral("window.toThrow = %1;").arg(thrown)));
    m_view->invokeJS(QStringLiteral("throwing"), QStringLiteral("{}"));
    m_view->invokeJS(QStringLiteral("reportState"), QString());

    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().value(0).toString(), QStringLiteral("throwing"));
    QVERIFY2(failed.first().value(1).toString().startsWith(reason), qPrintable(failed.first().value(1).toString()));
    // An entry is a JSON array with the event object at index 2. One error shows that the
    // exception was neither swallowed nor passed on twice. The rows share a page and each expects
    // one, so the page must start its list anew after a state report.
    const QJsonArray errors = QJsonDocument::fromJson(m_log->entries.first().toUtf8()).array().at(2).toObject()
                                  .value(QStringLiteral("errors")).toArray();
    QCOMPARE(errors.size(), 1);
}

// Which calls a document never saw when it went: the bridge counts what it sent, the
// document what reached it. Steps: "ready ID", "call NAME", "gone ID N" (the document
// went after N calls had reached it).
void tst_EngineBridge::callsADocumentNeverSawAreNamed_data()
{
    // The second column holds only the names, in the order the calls were made.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("failed");

    QTest::newRow("every call arrived") << QStringList{"ready d0", "call a", "call b", "gone d0 2"} << QStringList();
    // Three calls were sent and one arrived, so 3 - 1 = 2 are missing. Calls arrive in order, so
    // these are the last two, b and c.
    QTest::newRow("the last two never ran")
        << QStringList{"ready d0", "call a", "call b", "call c", "gone d0 1"} << QStringList{"b", "c"};
    // a is accounted for by the count of 1. b has no document left that could run it and is named
    // as soon as it is made.
    QTest::newRow("a call after the document went")
        << QStringList{"ready d0", "call a", "gone d0 1", "call b"} << QStringList{"b"};
    // The first message already named a; the second finds nothing left to name.
    QTest::newRow("a document said it went twice")
        << QStringList{"ready d0", "call a", "gone d0 0", "gone d0 0"} << QStringList{"a"};
    QTest::newRow("another document going is not the called one's")
        << QStringList{"ready d0", "call a", "gone d1 0"} << QStringList();
    // The count belongs to one document: b is the first call for d1, so a count of 1 covers it,
    // whatever d0 had been sent.
    QTest::newRow("the next ready document starts anew")
        << QStringList{"ready d0", "call a", "gone d0 1", "ready d1", "call b", "gone d1 1"} << QStringList();
    // How many calls arrived cannot be told from this, so none is declared lost.
    QTest::newRow("a count that is no number") << QStringList{"ready d0", "call a", "gone d0 x"} << QStringList();
    // Ten calls were sent and none arrived, but only eight names are kept, so a and b are left
    // out.
    QTest::newRow("only the last eight are named")
        << QStringList{"ready d0", "call a", "call b", "call c", "call d", "call e", "call f", "call g", "call h",
                       "call i", "call j", "gone d0 0"}
        << QStringList{"c", "d", "e", "f", "g", "h", "i", "j"};
}

void tst_EngineBridge::callsADocumentNeverSawAreNamed()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, failed);

    BridgeOfItsOwn rig(m_server.url(QStringLiteral("/portal.html")));
    ChannelBridge &bridge = rig.bridge;
    const QUrl &portal = rig.portal;
    QSignalSpy outcomes(&bridge, &ChannelBridge::callFailed);
    for (const QString &step : steps) {
        // A step of the form "gone d0 1" gives the kind, the id and the count as three words.
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("ready")) {
            bridge.attach(words.at(1), portal.toString());
            bridge.report(frameOf({words.at(1), "ready", "{}"}));
        } else if (words.first() == QLatin1String("call")) {
            bridge.callPage(words.at(1), "t");
        } else {
            // The count travels as text like everything in a frame: "gone d0 1" is sent as
            // "2:d04:gone1:1". It is passed on unchecked, so a row can send something that is no
            // number.
            bridge.report(frameOf({words.at(1), "gone", words.at(2)}));
        }
    }
    // callFailed is emitted while the slots run, so the outcomes are complete here. Each reason
    // must begin in the same way, whether the call was lost on the way or made too late.
    QStringList names;
    for (const QList<QVariant> &arguments : outcomes) {
        names.append(arguments.value(0).toString());
        QVERIFY(arguments.value(1).toString().startsWith(QLatin1String("never ran: ")));
    }
    QCOMPARE(names, failed);
}

// A document that goes says how many calls reached it: a call made after it went is
// named at once, and one that reached it is not.
void tst_EngineBridge::callAfterItsDocumentWentIsNamed()
{
    // A view of its own, because the test leaves the portal page and the shared view has to stay
    // there.
    PluginWebView view;
    ReportLog reports(&view);
    QSignalSpy failed(&view, &PluginWebView::sig_callFailed);
    view.setUrl(m_server.url(QStringLiteral("/portal.html")).toString());
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 2, LoadTimeout);
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("before"));
    // The third entry is the page's answer to the call, which proves that it ran before the page
    // is left.
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 3, LoadTimeout);
    // The quiet page of the same origin does not report ready: calls still go to the portal's document.
    QVERIFY(runInPage(view, QStringLiteral("location.href = 'quiet.html';")));
    QTRY_COMPARE_WITH_TIMEOUT(reports.entries.size(), 4, LoadTimeout);
    QCOMPARE(reports.entries.last(), ReportLog::business(QStringLiteral("loaded"), QJsonObject(), QString()));
    // The first call reached its document, so leaving the page must not name it as lost.
    QCOMPARE(failed.size(), 0);
    view.invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("after"));
    // Checked without a wait: the view already knows that the document has gone, and names the
    // call before invokeJS() returns.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().value(0).toString(), QStringLiteral("onSomethingChanged"));
    QVERIFY2(failed.first().value(1).toString().startsWith(QLatin1String("never ran: the document it was for had gone")),
             qPrintable(failed.first().value(1).toString()));
}

void tst_EngineBridge::rawCallEventsAreReadAsFrames_data()
{
    // A detail begins with the function's name. The document's id that leads the bridge's own
    // frames is not part of what the page's event carries.
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("arguments");   // what the function got, empty when it did not run

    QTest::newRow("a name and its text") << "'3:got2:hi'" << R"(["hi"])";
    // Without a text the function is called with no arguments, and the next row with an empty text
    // calls it with one. The two must stay different, as the removal is a call without arguments.
    QTest::newRow("a name alone") << "'3:got'" << "[]";
    QTest::newRow("an empty text") << "'3:got0:'" << R"([""])";
    // The inner 1:a1:b has 6 characters and is handed over whole; only the outer frame is read.
    QTest::newRow("a text that is a frame itself") << "'3:got6:1:a1:b'" << R"(["1:a1:b"])";
    QTest::newRow("a text too many") << "'3:got1:a1:b'" << QString();
    // The text takes the one character its length allows, and the x behind it fits nowhere. The
    // whole call is then refused, not just the rest.
    QTest::newRow("a piece left after the text") << "'3:got1:ax'" << QString();
    QTest::newRow("a length past the end") << "'3:got9:a'" << QString();
    QTest::newRow("a length that is no number") << "'3:got1a:aa'" << QString();
    QTest::newRow("no length") << "'got'" << QString();
    QTest::newRow("an empty frame") << "''" << QString();
    QTest::newRow("not a string") << "42" << QString();
}

void tst_EngineBridge::rawCallEventsAreReadAsFrames()
{
    QFETCH(QString, detail);
    QFETCH(QString, arguments);

    // got passes on its actual arguments as JSON text, so their number can be seen too.
    // Dispatching an event runs its listeners before it returns, so a report from got comes ahead
    // of the end report.
    QVERIFY(runInPage(*m_view, QStringLiteral("window.got = function () {"
                                              "    tamsel.business('got', {}, JSON.stringify(Array.from(arguments)));"
                                              "};"
                                              "document.dispatchEvent(new CustomEvent('tamsel:call', {detail: %1}));"
                                              "tamsel.business('end', {}, '');")
                                   .arg(detail)));
    QStringList expected{ReportLog::business(QStringLiteral("end"), QJsonObject(), QString())};
    // Empty means that the function must not run at all. A call without arguments is written "[]",
    // which is not empty.
    if (!arguments.isEmpty())
        expected.prepend(ReportLog::business(QStringLiteral("got"), QJsonObject(), arguments));
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
}

void tst_EngineBridge::eachMessageCarriesItsOwnName()
{
    // Names of the same length in turn, then one that is not a string.
    QVERIFY(runInPage(*m_view, QStringLiteral("window.aaa = function (text) { tamsel.business('aaa', {}, text); };"
                                              "window.aab = function (text) { tamsel.business('aab', {}, text); };"
                                              "window.aac = 1;")));
    // aac is a number in the page, so its call is dropped. The one after it must still carry its
    // own name and text, and not those of the call before or of the dropped one.
    for (const char *name : {"aaa", "aab", "aaa", "aac", "aab"})
        m_view->invokeJS(QString::fromLatin1(name), QString::fromLatin1(name) + QLatin1Char('!'));
    QVERIFY(runInPage(*m_view, QStringLiteral("tamsel.business(7, {}, 'number');")));
    const auto business = [](const QString &name, const QString &text) {
        return ReportLog::business(name, QJsonObject(), text);
    };
    // Five calls leave four reports, and the report under the name 7 comes last with an empty
    // name.
    const QStringList expected{business("aaa", "aaa!"), business("aab", "aab!"), business("aaa", "aaa!"),
                               business("aab", "aab!"), business(QString(), "number")};
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), expected.size(), LoadTimeout);
    QCOMPARE(m_log->entries, expected);
}

void tst_EngineBridge::invokeRemovedJSCallsWithoutArguments()
{
    QSignalSpy invoked(m_view.get(), &PluginWebView::sig_invoked);

    m_view->invokeRemovedJS();

    // The page reports how many arguments its function got. A call with an empty text would give 1
    // here.
    const QString expected = ReportLog::business(QStringLiteral("removed"),
                                                 jsonObject(R"({"arguments":0})"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), 1, LoadTimeout);
    QCOMPARE(m_log->entries, QStringList{expected});
    // The signal has the same form for a removal as for other calls, with an empty text in place
    // of the missing one.
    const QList<QList<QVariant>> calls{{QStringLiteral("onSomethingRemoved"), QString()}};
    QCOMPARE(QList<QList<QVariant>>(invoked), calls);
    // A removal ends the calls to this document. Without a new ready report the shared page would
    // ignore the calls of the tests that follow.
    reportReadyAgain();
}

void tst_EngineBridge::callsFromReceiversFollowTheirCall_data()
{
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("reached");

    const auto changed = [](const char *text) {
        return ReportLog::business(QStringLiteral("changed"), QJsonObject{{QStringLiteral("text"), text}}, QString());
    };
    const QString removed = ReportLog::business(QStringLiteral("removed"), jsonObject(R"({"arguments":0})"), QString());
    // B is made while A is still being announced. The page must get A before B all the same, and
    // the call made after both comes last.
    QTest::newRow("a delivery inside a change's call") << false << QStringList{changed("A"), changed("B"), changed("later")};
    // Nothing reaches a page after it was told it is removed.
    QTest::newRow("the window closed inside a change's call") << true << QStringList{changed("A"), removed};
}

// A host that hears of a page call may make another one, or close the window: the page
// gets the calls in the order they were made.
void tst_EngineBridge::callsFromReceiversFollowTheirCall()
{
    QFETCH(bool, closes);
    QFETCH(QStringList, reached);

    PluginWebView *view = m_view.get();
    // Set by the receiver, to prove that the nested call really happened inside the first one.
    bool inside = false;
    const QMetaObject::Connection connection =
        connect(view, &PluginWebView::sig_invoked, view, [view, closes, &inside](const QString &, const QString &text) {
            // The nested call is announced through the same signal. Without this check B would
            // lead to another B, and so on without end.
            if (text != QLatin1String("A"))
                return;
            inside = true;
            if (closes)
                view->invokeRemovedJS();
            else
                view->invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("B"));
        });
    view->invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("A"));
    // The receiver refers to the local variable inside, so it is taken off before the first check
    // that could leave this function.
    disconnect(connection);
    QVERIFY(inside);
    view->invokeJS(QStringLiteral("onSomethingChanged"), QStringLiteral("later"));

    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries.size(), reached.size(), LoadTimeout);
    // What came after a removal would have arrived before the page's next report.
    reportReadyAgain();
    QCOMPARE(m_log->entries.mid(0, reached.size()), reached);
    // The two extra entries are those of reportReadyAgain(). Any further one would be a call that
    // reached the page after its removal.
    QCOMPARE(m_log->entries.size(), reached.size() + 2);
}

void tst_EngineBridge::receiverMayDestroyTheView()
{
    // The pointer turns null by itself when the view is deleted, which is what the wait below
    // looks for.
    QPointer<PluginWebView> view = new PluginWebView;
    // The view is deleted from inside its own signal, so the code that emitted it must not touch
    // the view again when the receiver returns.
    connect(view.data(), &PluginWebView::sig_ready, view.data(), [&view] { delete view.data(); });
    view->setUrl(m_server.url(QStringLiteral("/portal.html")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), LoadTimeout);

    // The reports still on their way go with the view; other views carry on.
    m_view->invokeJS(QStringLiteral("reportState"), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_log->entries, QStringList{stateWith(false)}, LoadTimeout);
}

// Expands to the main function. The .moc file behind it holds the generated code for the test
// class, which has to be included here because the class is declared in a source file and not in a
// header.
TAMSEL_ENGINE_TEST_MAIN(tst_EngineBridge)
#include "tst_enginebridge.moc"
