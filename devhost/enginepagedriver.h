#ifndef ENGINEPAGEDRIVER_H
#define ENGINEPAGEDRIVER_H

#include "lesson/pagedriver.h"

#include <QVariant>

class QWebEnginePage;

// Acts in the portal pages of engine-backed tool windows by running scripts in them.
class EnginePageDriver : public PageDriver
{
public:
    // The engine page inside a tool window, or null when the window has none.
    static QWebEnginePage *pageOf(QWidget *window);
    // Runs script in the window's page; done gets its result, an invalid value when
    // there is no page.
    static void evaluate(QWidget *window, const QString &script,
                         std::function<void(const QVariant &)> done);

    void run(QWidget *window, const QString &script, std::function<void(const PageResult &)> done) override;
    bool reload(QWidget *window) override;
    void publish(QWidget *teacher, const QString &question, const QStringList &options) override;
    void endQuestion(QWidget *teacher) override;
    void answer(QWidget *student, int option, std::function<void(bool)> done) override;
    void readItems(QWidget *student, std::function<void(const QJsonArray &)> done) override;

    // Follows the window's loads and ready reports from now on, for isLoading and isReady.
    void watch(QWidget *window);
    bool isLoading(QWidget *window) const override;
    bool isReady(QWidget *window) const override;
};

#endif // ENGINEPAGEDRIVER_H
