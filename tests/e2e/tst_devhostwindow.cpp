// The dev host's own window, as a person sees it: the stage's placeholder, the title and
// status bar naming this process's part, the buttons of that part, the screenshot's
// confirmation and the traffic panel's first height. No plugin and no engine.
#include "classroom/classroom.h"
#include "relay/lessonrelay.h"
#include "classroom/hostsettings.h"
#include "mainwindow.h"
#include "relay/brokerlesson.h"
#include "relay/lessontransport.h"
#include "stage.h"
#include "traffic/trafficlog.h"
#include "traffic/trafficpanel.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace {

// Carries nothing; the test hands the classroom answers as a broker would.
class QuietTransport : public LessonTransport
{
public:
    void publish(LessonEntry::Kind, const QJsonObject &) override {}
    void sendAnswer(int, const QJsonObject &) override {}
    // An answer as a student's page sends it: a change of items.
    void answer(int seat, const QString &brokerId)
    {
        // The items are always empty, so only the seat and the broker id can make one answer count
        // differently from another. The cases compare right after this call without waiting, so
        // they rely on the signal being handled before emit returns.
        emit answerArrived(seat,
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray()}}}},
                           brokerId);
    }
};

// The status bar's words, left to right, without a passing message.
QString statusText(MainWindow &window)
{
    QStringList texts;
    // Labels with no text are skipped, so they leave no stray spaces in the joined text: a lesson
    // label followed by an empty one and "1 problem(s)" reads as "... in the room 1 problem(s)".
    for (const QLabel *label : window.statusBar()->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            texts.append(label->text());
    }
    return texts.join(QLatin1Char(' '));
}

// Looks the button up by the text a person reads on it. The window must have a toolbar, and the
// result is nullptr when no action has that text, so callers verify it before use.
QAction *toolbarAction(MainWindow &window, const QString &text)
{
    for (QAction *action : window.findChild<QToolBar *>()->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// An empty role gives untouched settings, which stand for one process holding teacher and students
// without a broker. Another role also gets a fixed address and lesson name, and the name has to
// match the one in the expected titles.
BrokerSettings brokerSettings(const QString &role)
{
    BrokerSettings settings;
    if (role.isEmpty())
        return settings;
    // The setters share this text and it is not read here. A value they refused would show in the
    // cases as a title or status that does not match.
    QString problem;
    settings.setAddress(QStringLiteral("redis://127.0.0.1:6399"), &problem);
    settings.setLesson(QStringLiteral("maths-7b"), &problem);
    settings.setRole(role, &problem);
    return settings;
}

} // namespace

// Each case starts with a fresh log and, except for the placeholder case, builds its whole window
// through openWindow(). The cases share no state and can run alone or in another order.
class tst_DevHostWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void placeholderGoesOnceAWindowIsOpen();
    void titleAndStatusNameThePart_data();
    void titleAndStatusNameThePart();
    void teacherCountsTheStudentsWhoAnswered();
    void statusBarCountsProblemsAndShowsTheFailure();
    void screenshotSaysWhere();
    void trafficPanelShowsTwentyRows();

private:
    // The window of a classroom whose part in the lesson the broker settings give.
    MainWindow *openWindow(const BrokerSettings &broker);

    // Lent as a raw pointer to both the classroom and the window, so it has to outlive them.
    std::unique_ptr<TrafficLog> m_traffic;
    // Owned by the classroom through its Qt parent, so it is valid only from openWindow() until
    // cleanup() resets the classroom.
    QuietTransport *m_transport = nullptr;
    std::unique_ptr<Classroom> m_classroom;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<BrokerLesson> m_broker;
};

// Runs before each case and each data row, so the problem counts start from zero. The window is
// left to openWindow(), because the cases need different broker settings.
void tst_DevHostWindow::init()
{
    m_traffic = std::make_unique<TrafficLog>();
}

void tst_DevHostWindow::cleanup()
{
    // Users go before what they use: the window holds pointers to the classroom and the log, and
    // the classroom holds one to the log. Resetting an empty pointer does nothing, which covers
    // the case that opens no window.
    m_window.reset();
    m_classroom.reset();
    m_broker.reset();
    m_traffic.reset();
}

MainWindow *tst_DevHostWindow::openWindow(const BrokerSettings &broker)
{
    m_transport = new QuietTransport;
    m_classroom = std::make_unique<Classroom>(HostSettings(), m_traffic.get(), m_transport);
    // The transport has to exist before the classroom that takes it, so it gets its parent only
    // now. From here on Qt deletes it together with the classroom.
    m_transport->setParent(m_classroom.get());
    // Only a networked part has a seat of its own to pass on. The second argument is true for the
    // teacher and false for a student.
    if (broker.isNetworked())
        m_classroom->seats()->setRoom(broker.seat, broker.role == BrokerSettings::Role::Teacher);
    m_window = std::make_unique<MainWindow>(m_classroom.get(), m_traffic.get());
    // Must come before setRole(), since the wording of the part in the title and status bar is
    // taken from this object.
    m_broker = std::make_unique<BrokerLesson>(broker);
    m_window->setRole(m_broker->roleText(), broker.isNetworked());
    return m_window.get();
}

void tst_DevHostWindow::placeholderGoesOnceAWindowIsOpen()
{
    Stage stage;
    stage.setWindowMinimumSize(QSize(40, 40));
    stage.resize(600, 300);
    stage.show();
    // A child widget counts as visible only when its parents are shown too, so the checks on the
    // placeholder mean nothing before the stage itself is up.
    QVERIFY(QTest::qWaitForWindowExposed(&stage));
    QLabel *placeholder = stage.findChild<QLabel *>();
    QVERIFY(placeholder);
    QVERIFY(placeholder->text().startsWith(QLatin1String("No tool window is open")));
    QVERIFY(placeholder->isVisible());

    auto *first = new QWidget;
    stage.addWindow(first, QStringLiteral("teacher"));
    QVERIFY(!placeholder->isVisible());
    // The placeholder is checked before and after the pending events, so neither the immediate nor
    // the delayed part of showing a window may bring it back.
    QCoreApplication::processEvents();
    QVERIFY(first->isVisible());
    QVERIFY(!placeholder->isVisible());

    auto *second = new QWidget;
    stage.addWindow(second, QStringLiteral("student 1"));
    // One of two windows leaves, so the stage is not empty yet. The removed widget is not deleted
    // by this call: the case deletes it at the end.
    stage.removeWindow(first);
    QVERIFY(!placeholder->isVisible());
    // Deleted without removeWindow(), so the stage has to notice the destruction by itself.
    // Deleting the first window afterwards, which the stage has already let go, must change
    // nothing.
    delete second;
    QVERIFY(placeholder->isVisible());
    delete first;
    QVERIFY(placeholder->isVisible());
}

void tst_DevHostWindow::titleAndStatusNameThePart_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("canStart");

    QTest::newRow("one process") << QString() << QStringLiteral("Tamsel dev host: teacher and students")
                                 << QStringLiteral("Teacher and students: No lesson; 0 student(s) in the room") << true;
    QTest::newRow("teacher over a broker")
        << QStringLiteral("teacher") << QStringLiteral("Tamsel dev host: teacher, lesson maths-7b")
        << QStringLiteral("Teacher, lesson maths-7b: No lesson; 0 student(s) of other machines answered") << true;
    // The only part that cannot start a lesson. "Join student" stays enabled in all three rows, so
    // the case checks it without a column.
    QTest::newRow("student over a broker")
        << QStringLiteral("student") << QStringLiteral("Tamsel dev host: student, lesson maths-7b")
        << QStringLiteral("Student, lesson maths-7b: No lesson; 0 student(s) in the room") << false;
}

void tst_DevHostWindow::titleAndStatusNameThePart()
{
    QFETCH(QString, role);
    QFETCH(QString, title);
    QFETCH(QString, status);
    QFETCH(bool, canStart);

    MainWindow *window = openWindow(brokerSettings(role));
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(statusText(*window), status);
    QAction *start = toolbarAction(*window, QStringLiteral("Start lesson"));
    QVERIFY(start);
    QCOMPARE(start->isEnabled(), canStart);
    QAction *join = toolbarAction(*window, QStringLiteral("Join student"));
    QVERIFY(join);
    QVERIFY(join->isEnabled());
}

// Every answer of a student elsewhere crosses the broker with its seat: the teacher's
// process counts the seats, once each, and not its own students' answers coming back.
void tst_DevHostWindow::teacherCountsTheStudentsWhoAnswered()
{
    MainWindow *window = openWindow(brokerSettings(QStringLiteral("teacher")));
    // Gives this process seat 1, so the answer from seat 1 below is its own student's and shows up
    // only as "1 here".
    m_classroom->addSeats(1);
    // Seat 3 answers twice and counts once, seat 4 makes it two, seat 1 is local, and seat 5 comes
    // with an empty broker id and is left out: 2 remote students.
    m_transport->answer(3, QStringLiteral("1-0"));
    m_transport->answer(3, QStringLiteral("2-0"));
    m_transport->answer(4, QStringLiteral("3-0"));
    m_transport->answer(1, QStringLiteral("4-0"));
    m_transport->answer(5, QString());
    QCOMPARE(m_classroom->relay()->remoteStudents(), 2);
    QCOMPARE(statusText(*window),
             QStringLiteral("Teacher, lesson maths-7b: No lesson; 2 student(s) of other machines answered, 1 here"));
}

// The problem rows are counted, the last uncaught error named, and a failed step said
// beside them, so that the window tells what the terminal does.
void tst_DevHostWindow::statusBarCountsProblemsAndShowsTheFailure()
{
    MainWindow *window = openWindow(BrokerSettings());
    const QString lesson = QStringLiteral("Teacher and students: No lesson; 0 student(s) in the room");
    // An ordinary crossing is no problem, so the status bar must stay as it was.
    m_traffic->record(TrafficLog::Crossing::Client, QStringLiteral("teacher"), QStringLiteral("reload"), QStringLiteral("x"));
    QCOMPARE(statusText(*window), lesson);
    // A console warning raises the count but is not quoted, unlike the uncaught error recorded
    // next.
    m_traffic->record(TrafficLog::Crossing::Problem, QStringLiteral("student 1"), QStringLiteral("console"),
                      QStringLiteral("warn: careful"));
    QCOMPARE(statusText(*window), lesson + QStringLiteral(" 1 problem(s)"));
    m_traffic->record(TrafficLog::Crossing::Problem, QStringLiteral("student 2"), QStringLiteral("uncaught error"),
                      QStringLiteral("Uncaught Error: boom"));
    QCOMPARE(statusText(*window),
             lesson + QStringLiteral(" 2 problem(s); last uncaught error: student 2: Uncaught Error: boom"));
    // The failure goes in front of the count and the last error, and removes neither.
    window->showFailure(QStringLiteral("step 3 (fill): no element matches \"#x\" in teacher"));
    QCOMPARE(statusText(*window),
             lesson + QStringLiteral(" Failed: step 3 (fill): no element matches \"#x\" in teacher; 2 problem(s); last "
                                     "uncaught error: student 2: Uncaught Error: boom"));
}

void tst_DevHostWindow::screenshotSaysWhere()
{
    MainWindow *window = openWindow(BrokerSettings());
    window->resize(800, 600);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lesson.png"));
    QVERIFY(window->saveScreenshotAndTell(path));
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Saved the screenshot to %1").arg(path));

    // The folder "missing" is never created, so the save has to fail.
    const QString nowhere = dir.filePath(QStringLiteral("missing/lesson.png"));
    QVERIFY(!window->saveScreenshotAndTell(nowhere));
    // Only the beginning is compared, because the reason after the last colon may differ between
    // systems. The full message is printed if the check fails.
    QVERIFY2(window->statusBar()->currentMessage().startsWith(
                 QStringLiteral("Could not save the screenshot: %1: ").arg(nowhere)),
             qPrintable(window->statusBar()->currentMessage()));
}

// At the size the dev host opens with, the panel's list shows 20 whole rows and no more.
void tst_DevHostWindow::trafficPanelShowsTwentyRows()
{
    MainWindow *window = openWindow(BrokerSettings());
    for (int row = 0; row < 40; ++row)
        m_traffic->record(TrafficLog::Crossing::Client, QStringLiteral("teacher"), QStringLiteral("row"),
                          QString::number(row));
    window->resize(1440, 960);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTreeView *view = window->trafficPanel()->view();
    // Needs at least one recorded row, since Qt gives -1 for a row that does not exist.
    const int rowHeight = view->sizeHintForRow(0);
    QVERIFY(rowHeight > 0);
    // Integer division drops a partly visible row: at a row height of 18, viewport heights from
    // 360 to 377 all give 20, and 378 gives 21.
    QCOMPARE(view->viewport()->height() / rowHeight, 20);
}

QTEST_MAIN(tst_DevHostWindow)
#include "tst_devhostwindow.moc"
