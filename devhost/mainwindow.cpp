/*
 * Builds the dev host's window around a stage of tool windows, a traffic panel and a status bar,
 * and keeps a one-line account of the lesson current. Signals from the classroom's seats and
 * relay, as well as a change of role or of page problems, lead to updateState(), which reads
 * everything afresh instead of tracking what changed. A screenshot from the toolbar goes from the
 * file dialog through saveScreenshotAndTell() to saveScreenshot(), which does the writing and
 * hands back the reason when it fails.
 */
#include "mainwindow.h"

#include "problemtally.h"
#include "classroom/classroom.h"
#include "relay/brokerlesson.h"
#include "relay/lessonrelay.h"
#include "stage.h"
#include "traffic/trafficpanel.h"

#ifdef TAMSEL_HAVE_BROKER
#include "brokerstatus.h"
#endif

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

// The widgets are created without a parent; the splitter and the status bar adopt them in the
// body.
MainWindow::MainWindow(Classroom *classroom, TrafficLog *traffic, QWidget *parent)
    : QMainWindow(parent)
    , m_classroom(classroom)
    , m_stage(new Stage)
    , m_traffic(new TrafficPanel(traffic))
    , m_role(new QLabel)
    , m_state(new QLabel)
    , m_problems(new ProblemTally(traffic))
{

    QToolBar *bar = addToolBar(tr("Lesson"));
    bar->setMovable(false);
    m_start = bar->addAction(tr("Start lesson"), classroom, &Classroom::start);
    bar->addAction(tr("Join student"), classroom, [classroom] { classroom->joinStudent(); });
    bar->addSeparator();
    bar->addAction(tr("Save screenshot…"), this, &MainWindow::chooseScreenshot);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_stage);
    split->addWidget(m_traffic);
    // The panel starts with room for 20 rows; the lesson's windows get the rest, and any
    // room the window gains later.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    // The sizes are starting heights that the splitter scales to the room it has. The stage gets
    // at least as much as the panel: a panel of 400 gives 660 and 400, one of 700 gives 700 and
    // 700.
    const int panel = m_traffic->heightForRows(20);
    split->setSizes({qMax(panel, 660), panel});
    setCentralWidget(split);
    // Widgets added this way are covered while a temporary message shows, such as the
    // screenshot's; the permanent problem tally stays visible.
    statusBar()->addWidget(m_role);
    statusBar()->addWidget(m_state, 1);
    statusBar()->addPermanentWidget(m_problems);

    const ClassroomSeats *seats = classroom->seats();
    // The signal carries only the window, so its title is asked of the seats. With the stage as
    // context, the connection ends when the stage does.
    connect(seats, &ClassroomSeats::windowOpened, m_stage, [this, seats](QWidget *window) {
        m_stage->addWindow(window, seats->windowTitle(window));
    });
    connect(seats, &ClassroomSeats::windowClosed, m_stage, &Stage::removeWindow);
    connect(seats, &ClassroomSeats::windowOpened, this, &MainWindow::updateState);
    connect(seats, &ClassroomSeats::windowClosed, this, &MainWindow::updateState);
    connect(seats, &ClassroomSeats::seatsChanged, this, &MainWindow::updateState);
    const LessonRelay *relay = classroom->relay();
    connect(relay, &LessonRelay::lessonOpened, this, &MainWindow::updateState);
    connect(relay, &LessonRelay::lessonClosed, this, &MainWindow::updateState);
    connect(relay, &LessonRelay::remoteStudentsChanged, this, &MainWindow::updateState);
    // Comes last because it runs updateState(), which needs the start action and the labels. The
    // role stands until showBroker() or another setRole() call replaces it.
    setRole(tr("teacher and students"), false);
}

// The broker's own status widget appears only in a build with broker support and when the lesson
// has a Redis transport; the role is set either way.
void MainWindow::showBroker(const BrokerLesson &broker)
{
#ifdef TAMSEL_HAVE_BROKER
    if (RedisTransport *redis = broker.redisTransport())
        statusBar()->addPermanentWidget(new BrokerStatus(redis, broker.lesson()));
#endif
    setRole(broker.roleText(), broker.isNetworked());
}

void MainWindow::showFailure(const QString &failure)
{
    m_problems->setFailure(failure);
}

void MainWindow::setRole(const QString &role, bool networked)
{
    // Stored before updateState() runs, since it decides how the students are counted there.
    m_networked = networked;
    setWindowTitle(tr("Tamsel dev host: %1").arg(role));
    // Only the first letter is raised: "teacher and students" becomes "Teacher and students:".
    m_role->setText(role.left(1).toUpper() + role.mid(1) + QLatin1Char(':'));
    updateState();
}

bool MainWindow::saveScreenshot(const QString &path, QString *error)
{
    // A palette keeps the file small; the window's few flat colours come through it unchanged.
    const QImage picture = grab().toImage().convertToFormat(QImage::Format_Indexed8,
                                                            Qt::ThresholdDither | Qt::AvoidDither);
    // Written aside and renamed: a failed save leaves an older picture whole.
    QSaveFile file(path);
    QImageWriter writer(&file, "png");
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // The commit runs only after a complete write. Returning without it lets the QSaveFile discard
    // its temporary file.
    if (!writer.write(picture) || !file.commit()) {
        // A failed commit leaves the writer without an error of its own, so the file's reason is
        // given then.
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, writer.error() != QImageWriter::UnknownError
                                                            ? writer.errorString()
                                                            : file.errorString());
        return false;
    }
    return true;
}

void MainWindow::chooseScreenshot()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Save screenshot"), QString(),
                                                      tr("PNG images (*.png)"));
    // A cancelled dialog gives an empty path, and nothing is saved.
    if (!path.isEmpty())
        saveScreenshotAndTell(path);
}

bool MainWindow::saveScreenshotAndTell(const QString &path)
{
    QString error;
    const bool saved = saveScreenshot(path, &error);
    if (saved)
        statusBar()->showMessage(tr("Saved the screenshot to %1").arg(QDir::toNativeSeparators(path)), 8000);
    else
        statusBar()->showMessage(tr("Could not save the screenshot: %1").arg(error), 8000);
    return saved;
}

void MainWindow::updateState()
{
    const ClassroomSeats *room = m_classroom->seats();
    const LessonRelay *relay = m_classroom->relay();
    const int seats = room->seatCount();
    QString students = tr("%n student(s) in the room", nullptr, seats);
    // The students of other processes tell the teacher nothing but their answers.
    if (m_networked && room->isTeacherHere()) {
        // With three remote students and one seat here this reads "3 student(s) of other machines
        // answered, 1 here"; with no seat here the second part is left out.
        students = tr("%n student(s) of other machines answered", nullptr, relay->remoteStudents());
        if (seats > 0)
            students += tr(", %n here", nullptr, seats);
    }
    QString state;
    // The callback is empty until setPageProblems() is called, and calling an empty std::function
    // throws.
    const QString problems = m_pageProblems ? m_pageProblems() : QString();
    // The order matters: an open lesson is reported as open even if some page has problems, and
    // the teacher's page counts as merely opening only while no problem is known.
    if (relay->isLessonOpen())
        state = tr("Lesson %1 open; %2").arg(relay->lessonCode(), students);
    else if (room->teacherWindow() && !problems.isEmpty())
        state = tr("The teacher's page has not opened the lesson; %1").arg(students);
    else if (room->teacherWindow())
        state = tr("The teacher's page is opening; %1").arg(students);
    else
        state = tr("No lesson; %1").arg(students);
    // Added whichever state was chosen, so a student's page that cannot open shows up during an
    // open lesson too.
    if (!problems.isEmpty())
        state += QStringLiteral(" \u2014 ") + problems;
    m_state->setText(state);
    // A student's process of a networked lesson has no teacher to start.
    m_start->setEnabled(room->isTeacherHere() && !room->teacherWindow());
    m_start->setToolTip(room->isTeacherHere() ? tr("Open the teacher's window and start the lesson")
                                                     : tr("The teacher's dev host starts this lesson"));
}
