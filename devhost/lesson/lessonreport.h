#ifndef LESSONREPORT_H
#define LESSONREPORT_H

#include "lesson/lessonscript.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVector>

class TrafficLog;

// A lesson script's run as a JUnit XML report, which CI systems read: one test case a
// step, named by the step, with its time; the failure text of the step that failed, and
// the steps after it skipped. Totals stand on the root and on the suite, and the suite's
// output holds the problem rows and the last rows of the traffic.
class LessonReport
{
public:
    // How many of the traffic's last rows the output holds, and how much of each row.
    static constexpr int LastRows = 30;
    static constexpr int RowLength = 2000;
    // Problem rows kept for the output; later ones are counted.
    static constexpr int KeptProblems = 200;

    // Without the script's steps, a case is made for each step as it starts.
    explicit LessonReport(const QString &suiteName, const QVector<LessonStep> &steps = {},
                          const TrafficLog *traffic = nullptr);
    ~LessonReport();
    LessonReport(const LessonReport &) = delete;
    LessonReport &operator=(const LessonReport &) = delete;

    void stepStarted(int number, const QString &action);
    // Ends the step under way; a passing lesson ends its last step so.
    void finished(bool ok, const QString &message);

    QByteArray toXml() const;
    // Through a QSaveFile: a report is there whole or not at all.
    bool write(const QString &path, QString *error) const;

private:
    enum class Outcome { NotRun, Passed, Failed };
    struct Case
    {
        QString name;
        qint64 msecs = 0;
        Outcome outcome = Outcome::NotRun;
        QString failure;
    };
    void endStep();
    QString output() const;

    QString m_suite;
    QVector<Case> m_cases;
    int m_current = -1;
    QElapsedTimer m_step;
    QElapsedTimer m_whole;
    qint64 m_wholeMsecs = -1;
    bool m_open = false;
    bool m_named = false;
    const TrafficLog *m_traffic = nullptr;
    QMetaObject::Connection m_problems;
    QStringList m_problemRows;
    int m_moreProblems = 0;
};

#endif // LESSONREPORT_H
