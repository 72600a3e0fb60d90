#ifndef BROWSERPAGEDRIVER_H
#define BROWSERPAGEDRIVER_H

#include "lesson/pagedriver.h"

#include <QHash>
#include <QObject>
#include <QPointer>

// The lesson's part in pages that live in browser tabs: a reload, and whether a page has
// reported ready. What happens inside such a page is its test runner's (Puppeteer's) to
// do, so the steps that run scripts in it fail here and say so.
class BrowserPageDriver : public QObject, public PageDriver
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Follows the window's ready reports and loads from now on.
    void watch(QWidget *window);

    void run(QWidget *window, const QString &script, std::function<void(const PageResult &)> done) override;
    bool reload(QWidget *window) override;
    void publish(QWidget *teacher, const QString &question, const QStringList &options) override;
    void endQuestion(QWidget *teacher) override;
    void answer(QWidget *student, int option, std::function<void(bool)> done) override;
    void readItems(QWidget *student, std::function<void(const QJsonArray &)> done) override;
    bool isLoading(QWidget *window) const override;
    bool isReady(QWidget *window) const override;

private:
    // Whether the page's current document has reported ready, by window.
    QHash<const QWidget *, bool> m_ready;
};

#endif // BROWSERPAGEDRIVER_H
