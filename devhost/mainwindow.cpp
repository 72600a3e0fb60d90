#include "mainwindow.h"

#include "classroom.h"
#include "stage.h"
#include "traffic/trafficpanel.h"

#include <QAction>
#include <QFileDialog>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

MainWindow::MainWindow(Classroom *classroom, TrafficLog *traffic, QWidget *parent)
    : QMainWindow(parent)
    , m_classroom(classroom)
    , m_stage(new Stage)
    , m_traffic(new TrafficPanel(traffic))
    , m_state(new QLabel)
{
    setWindowTitle(tr("Tamsel dev host"));

    QToolBar *bar = addToolBar(tr("Lesson"));
    bar->setMovable(false);
    m_start = bar->addAction(tr("Start lesson"), classroom, &Classroom::start);
    bar->addAction(tr("Join student"), classroom, [classroom] { classroom->joinStudent(); });
    bar->addSeparator();
    bar->addAction(tr("Save screenshot…"), this, &MainWindow::chooseScreenshot);

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_stage);
    split->addWidget(m_traffic);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // The lesson's windows get the room; the panel below scrolls.
    split->setSizes({660, 240});
    setCentralWidget(split);
    statusBar()->addWidget(m_state, 1);

    connect(classroom, &Classroom::windowOpened, m_stage, [this](QWidget *window) {
        m_stage->addWindow(window, m_classroom->windowTitle(window));
    });
    connect(classroom, &Classroom::windowClosed, m_stage, &Stage::removeWindow);
    connect(classroom, &Classroom::windowOpened, this, &MainWindow::updateState);
    connect(classroom, &Classroom::windowClosed, this, &MainWindow::updateState);
    connect(classroom, &Classroom::seatsChanged, this, &MainWindow::updateState);
    connect(classroom, &Classroom::lessonOpened, this, &MainWindow::updateState);
    connect(classroom, &Classroom::lessonClosed, this, &MainWindow::updateState);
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
    if (!writer.write(picture) || !file.commit()) {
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
    QString error;
    if (!path.isEmpty() && !saveScreenshot(path, &error))
        statusBar()->showMessage(tr("Could not save the screenshot: %1").arg(error), 5000);
}

void MainWindow::updateState()
{
    const int seats = m_classroom->seatCount();
    QString state;
    const QString problems = m_pageProblems ? m_pageProblems() : QString();
    if (m_classroom->isLessonOpen())
        state = tr("Lesson %1 open, %n student(s) in the room", nullptr, seats).arg(m_classroom->lessonCode());
    else if (m_classroom->teacherWindow() && !problems.isEmpty())
        state = tr("The teacher's page has not opened the lesson; %n student(s) waiting", nullptr, seats);
    else if (m_classroom->teacherWindow())
        state = tr("The teacher's page is opening; %n student(s) waiting", nullptr, seats);
    else
        state = tr("No lesson; %n student(s) waiting", nullptr, seats);
    if (!problems.isEmpty())
        state += QStringLiteral(" \u2014 ") + problems;
    m_state->setText(state);
    m_start->setEnabled(!m_classroom->teacherWindow());
}
