#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

#include <functional>

class BrokerLesson;
class Classroom;
class QAction;
class ProblemTally;
class QLabel;
class Stage;
class TrafficLog;
class TrafficPanel;

// The dev host's window: the lesson's tool windows above, the traffic panel below.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow(Classroom *classroom, TrafficLog *traffic, QWidget *parent = nullptr);

    // Writes the window as a PNG; false, with the file's or the encoder's reason, when it cannot.
    bool saveScreenshot(const QString &path, QString *error = nullptr);
    // As Save screenshot does once a file is chosen: saves, and says in the status bar
    // where, or why not.
    bool saveScreenshotAndTell(const QString &path);
    // The lesson's broker in the status bar, and this process's part in it.
    void showBroker(const BrokerLesson &broker);
    // This process's part in the lesson, for the title and the status bar. A teacher in
    // a networked lesson counts the students of other processes.
    void setRole(const QString &role, bool networked);
    Stage *stage() const { return m_stage; }
    TrafficPanel *trafficPanel() const { return m_traffic; }
    // What keeps windows' pages from opening, for the status bar; empty when nothing does.
    void setPageProblems(std::function<QString()> problems)
    {
        m_pageProblems = std::move(problems);
        updateState();
    }
    void updateState();
    // The script's failure, beside the problem count, until the window closes.
    void showFailure(const QString &failure);
    ProblemTally *problemTally() const { return m_problems; }

private:
    void chooseScreenshot();

    Classroom *m_classroom;
    Stage *m_stage;
    TrafficPanel *m_traffic;
    QAction *m_start;
    QLabel *m_role;
    QLabel *m_state;
    ProblemTally *m_problems;
    bool m_networked = false;
    std::function<QString()> m_pageProblems;
};

#endif // MAINWINDOW_H
