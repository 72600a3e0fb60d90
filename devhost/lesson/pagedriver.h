#ifndef PAGEDRIVER_H
#define PAGEDRIVER_H

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <functional>

class QWidget;

// What a script run in a page gave back: its value as JSON, or why there is none.
struct PageResult
{
    bool ran = false;
    QJsonValue value;
    QString error;
    // A promise that has not settled yet, by its number in the page.
    int pending = 0;
    // The window went away before its page answered, as it does when a click closes it.
    bool windowGone = false;
};

// What a scripted lesson does inside the portal pages: scripts of its own for any portal,
// a reload, and the demo portal's clicks and read-back.
class PageDriver
{
public:
    virtual ~PageDriver() = default;

    // Runs a script made by StepScripts in the window's page; done is called later.
    virtual void run(QWidget *window, const QString &script, std::function<void(const PageResult &)> done) = 0;
    // The page reloads itself, as a user pressing F5 would; false when it has no page.
    virtual bool reload(QWidget *window) = 0;

    virtual void publish(QWidget *teacher, const QString &question, const QStringList &options) = 0;
    virtual void endQuestion(QWidget *teacher) = 0;
    // done tells whether the page had a button for the option.
    virtual void answer(QWidget *student, int option, std::function<void(bool)> done) = 0;
    // Calls back, later, with every item the page has received; with nothing when the
    // page cannot be read.
    virtual void readItems(QWidget *student, std::function<void(const QJsonArray &)> done) = 0;

    // Whether the window's page is loading a document, and whether its current document
    // has reported ready. A driver that cannot tell says "not loading" and "not ready".
    virtual bool isLoading(QWidget *window) const
    {
        Q_UNUSED(window);
        return false;
    }
    virtual bool isReady(QWidget *window) const
    {
        Q_UNUSED(window);
        return false;
    }
};

#endif // PAGEDRIVER_H
