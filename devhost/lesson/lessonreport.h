#ifndef LESSONREPORT_H
#define LESSONREPORT_H

#include <QElapsedTimer>
#include <QString>
#include <QVector>

// A lesson script's run as a JUnit XML report, which CI systems read: one test case a
// step that ran, with its time, and the failure text of the step that failed.
class LessonReport
{
public:
    explicit LessonReport(const QString &suiteName);

    void stepStarted(int number, const QString &action);
    // Ends the step under way; a passing lesson ends its last step so.
    void finished(bool ok, const QString &message);

    QByteArray toXml() const;
    // Through a QSaveFile: a report is there whole or not at all.
    bool write(const QString &path, QString *error) const;

private:
    struct Case
    {
        QString name;
        qint64 msecs = 0;
        bool failed = false;
        QString failure;
    };
    void endStep();

    QString m_suite;
    QVector<Case> m_cases;
    QElapsedTimer m_step;
    QElapsedTimer m_whole;
    bool m_open = false;
};

#endif // LESSONREPORT_H
