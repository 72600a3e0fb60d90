// The plugin's and the view's lines as problem rows of the window they are about.
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "fakeportal.h"
#include "classroom/hostsettings.h"
#include "jsontext.h"
#include "classroom/pluginmodule.h"
#include "pluginwebview.h"
#include "traffic/trafficlog.h"
#include "windowlog.h"

#include <QtTest>

namespace {

// Checks how logged lines turn into Problem entries of a TrafficLog, at two levels. rowOfLine()
// hands single lines to WindowLog::rowOf() and compares the window, name and text it fills in. The
// other test runs a classroom with the loaded plugin module, makes its windows emit page signals
// and reads the result back with problemRows(), which writes a Problem entry as "[window] name
// text". initTestCase() has to load the module first, since that classroom attaches its plugin.
QStringList problemRows(const TrafficLog &traffic)
{
    QStringList rows;
    for (const TrafficLog::Entry &entry : traffic.entries()) {
        // Other crossings are passed over, so the lesson's own traffic does not disturb the
        // comparison.
        if (entry.crossing == TrafficLog::Crossing::Problem)
            rows.append(QStringLiteral("[%1] %2 %3").arg(entry.window, entry.name, entry.text));
    }
    return rows;
}

} // namespace

class tst_WindowLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowOfLine_data();
    void rowOfLine();
    void pluginLinesGoToTheReportingWindow();

private:
    PluginModule m_module;
};

void tst_WindowLog::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none runs without a plugin.
    QVERIFY2(m_module.load(QStringLiteral(TAMSEL_MODULE_PATH)), qPrintable(m_module.errorString()));
}

void tst_WindowLog::rowOfLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    // "window|name|text", or empty for no row.
    QTest::addColumn<QString>("row");

    // The name in parentheses becomes the window, and the class name is cut from the text.
    QTest::newRow("named view's drop") << int(QtInfoMsg) << "tamsel.webview"
                                       << "PluginWebView (student 2): dropped a page report from another origin: http://a:1"
                                       << "student 2|webview|dropped a page report from another origin: http://a:1";
    // Without parentheses the window is empty but a row is still made, hence the leading bar.
    QTest::newRow("unnamed view") << int(QtWarningMsg) << "tamsel.webview"
                                  << "PluginWebView: refused a page report without a document id"
                                  << "|webview|refused a page report without a document id";
    // For console lines the page address moves from the front to the end of the text, and
    // "Uncaught" gives the row a name of its own.
    QTest::newRow("uncaught error") << int(QtWarningMsg) << "tamsel.webview"
                                    << "PluginWebView (teacher): page console (http://a:1/t:3): Uncaught Error: boom"
                                    << "teacher|uncaught error|Uncaught Error: boom (http://a:1/t:3)";
    // The message has "): " in it as well, so the address must end at the first one, not the last;
    // the critical type adds "error: ".
    QTest::newRow("console error") << int(QtCriticalMsg) << "tamsel.webview"
                                   << "PluginWebView (teacher): page console (http://a:1/t:4): bad (x): y"
                                   << "teacher|console|error: bad (x): y (http://a:1/t:4)";
    QTest::newRow("console warning") << int(QtWarningMsg) << "tamsel.webview"
                                     << "PluginWebView (teacher): page console (http://a:1/t:5): careful"
                                     << "teacher|console|warn: careful (http://a:1/t:5)";
    // Same category and type as the dropped report above, yet no row: console output needs at
    // least a warning.
    QTest::newRow("console.log") << int(QtInfoMsg) << "tamsel.webview"
                                 << "PluginWebView (teacher): page console (http://a:1/t:4): hello" << "";
    QTest::newRow("plugin warning") << int(QtWarningMsg) << "tamsel.plugin" << "ignored a host message"
                                    << "|plugin|ignored a host message";
    QTest::newRow("debug line") << int(QtDebugMsg) << "tamsel.plugin" << "json=" << "";
    // Sharing the "tamsel." prefix is not enough for a row, even at warning level.
    QTest::newRow("dev host's own") << int(QtWarningMsg) << "tamsel.devhost.broker" << "reconnecting" << "";
    QTest::newRow("other category") << int(QtWarningMsg) << "default" << "the method information format is wrong" << "";
}

void tst_WindowLog::rowOfLine()
{
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(QString, message);
    QFETCH(QString, row);

    WindowLog::Row made;
    const QByteArray name = category.toLatin1();
    const bool found = WindowLog::rowOf(QtMsgType(type), name.constData(), message, &made);
    const QStringList parts{made.window, made.name, made.text};
    // A row with three empty parts would join to "||", so the empty string can stand for no row
    // alone.
    QCOMPARE(found ? parts.join(QLatin1Char('|')) : QString(), row);
}

// Lines the plugin writes while it handles a page's report belong to that page's window;
// one it writes outside any report goes in without a window.
void tst_WindowLog::pluginLinesGoToTheReportingWindow()
{
    HostSettings settings;
    settings.token = QStringLiteral("secret-token");
    TrafficLog traffic;
    Classroom classroom(settings, &traffic);
    QVERIFY(classroom.attach(m_module.plugin()));
    FakePortal portal(&classroom, &traffic);
    WindowLog log(&traffic);
    // Connected before addSeats() and start(), because a window announced earlier would never
    // reach watch().
    connect(classroom.seats(), &ClassroomSeats::windowOpened, &log, &WindowLog::watch);

    classroom.addSeats(1);
    classroom.start();
    QTRY_VERIFY_WITH_TIMEOUT(classroom.relay()->isLessonOpen(), 2000);
    auto *teacher = qobject_cast<PluginWebView *>(classroom.seats()->teacherWindow());
    QTRY_VERIFY_WITH_TIMEOUT(classroom.seats()->studentWindow(1), 2000);
    auto *student = qobject_cast<PluginWebView *>(classroom.seats()->studentWindow(1));
    QVERIFY(teacher && student);
    QCOMPARE(teacher->objectName(), QStringLiteral("teacher"));

    emit teacher->sig_ready(jsonObject(R"({"lessonCode":7})"));
    emit student->sig_business(QStringLiteral("onSomethingChangd"), jsonObject("{}"), QString());
    QCoreApplication::processEvents();
    // The engine-less view's notice comes first, once a process, from a view of no name.
    QCOMPARE(problemRows(traffic),
             QStringList({"[] webview this library has no web engine, pages are never loaded",
                          R"([teacher] plugin refused a teacher's ready report: "lessonCode" must be a string, it is a number)",
                          R"([student 1] plugin ignored a business event of unknown name "onSomethingChangd": the names are onSomethingChanged and onSomethingRemoved)"}));

    // The host closes a window twice: the second time is said, by no window.
    m_module.plugin()->closeWidget(student);
    m_module.plugin()->closeWidget(student);
    // Three rows stood before, so four in all means that the first close added none.
    QTRY_COMPARE_WITH_TIMEOUT(problemRows(traffic).size(), 4, 2000);
    QCOMPARE(problemRows(traffic).constLast(), QStringLiteral("[] plugin closeWidget for a window that is closed already"));
    // Both windows are deleted while the classroom, the log and the module still exist. Deleting
    // the student relies on closeWidget() leaving the widget alive.
    delete classroom.seats()->teacherWindow();
    delete student;
}

QTEST_MAIN(tst_WindowLog)
#include "tst_windowlog.moc"
