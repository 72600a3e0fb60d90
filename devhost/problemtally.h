#ifndef PROBLEMTALLY_H
#define PROBLEMTALLY_H

#include <QLabel>

class TrafficLog;

// The status bar's word on what went wrong: how many problem rows the traffic has, the
// last uncaught error, and the script's failure once it has one.
class ProblemTally : public QLabel
{
    Q_OBJECT

public:
    explicit ProblemTally(TrafficLog *traffic, QWidget *parent = nullptr);

    void setFailure(const QString &failure);
    int count() const { return m_count; }

private:
    void update();

    int m_count = 0;
    QString m_lastError;
    QString m_failure;
};

#endif // PROBLEMTALLY_H
