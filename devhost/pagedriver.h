#ifndef PAGEDRIVER_H
#define PAGEDRIVER_H

#include <QJsonArray>
#include <QStringList>

#include <functional>

class QWidget;

// What a scripted lesson does inside the portal pages: the teacher's and the students'
// clicks, and reading back what a student page has received.
class PageDriver
{
public:
    virtual ~PageDriver() = default;

    virtual void publish(QWidget *teacher, const QString &question, const QStringList &options) = 0;
    virtual void endQuestion(QWidget *teacher) = 0;
    virtual void answer(QWidget *student, int option) = 0;
    // Calls back, later, with every item the page has received; with nothing when the
    // page cannot be read.
    virtual void readItems(QWidget *student, std::function<void(const QJsonArray &)> done) = 0;
};

#endif // PAGEDRIVER_H
