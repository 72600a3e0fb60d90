#include "enginepagedriver.h"

#include "lesson/stepscripts.h"
#include "pluginwebview.h"

#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using StepScripts::withArguments;

// The same clicks a teacher or a student makes.
constexpr char PublishScript[] = R"(function (question, options) {
    document.getElementById('question').value = question;
    document.getElementById('options').value = options.join('\n');
    document.getElementById('publish').click();
})";
constexpr char EndScript[] = R"(function () {
    document.getElementById('end').click();
    document.getElementById('confirm-end').click();
})";
// Kept on the page object, which lives and dies with what it describes.
constexpr char LoadingProperty[] = "tamselLoading";
constexpr char ReadyProperty[] = "tamselReady";

constexpr char AnswerScript[] = R"(function (index) {
    var button = document.querySelectorAll('#choices button')[index];
    if (button)
        button.click();
    return !!button;
})";

} // namespace

QWebEnginePage *EnginePageDriver::pageOf(QWidget *window)
{
    if (!window)
        return nullptr;
    // A view is looked for first; a window that holds a bare page is served by the second search.
    if (auto *view = window->findChild<QWebEngineView *>())
        return view->page();
    return window->findChild<QWebEnginePage *>();
}

void EnginePageDriver::evaluate(QWidget *window, const QString &script,
                                std::function<void(const QVariant &)> done)
{
    QWebEnginePage *page = pageOf(window);
    if (!page) {
        // Without a page the callback still runs, at once and with an invalid QVariant, so a
        // caller is not left waiting.
        done(QVariant());
        return;
    }
    page->runJavaScript(script, [done](const QVariant &result) { done(result); });
}

void EnginePageDriver::publish(QWidget *teacher, const QString &question, const QStringList &options)
{
    evaluate(teacher, withArguments(PublishScript, {question, QJsonArray::fromStringList(options)}),
             [](const QVariant &) {});
}

void EnginePageDriver::endQuestion(QWidget *teacher)
{
    evaluate(teacher, withArguments(EndScript, {}), [](const QVariant &) {});
}

void EnginePageDriver::answer(QWidget *student, int option, std::function<void(bool)> done)
{
    evaluate(student, withArguments(AnswerScript, {option}),
             [done](const QVariant &found) { done(found.toBool()); });
}

void EnginePageDriver::run(QWidget *window, const QString &script, std::function<void(const PageResult &)> done)
{
    if (!pageOf(window)) {
        done(PageResult{false, QJsonValue(), QStringLiteral("the window has no page")});
        return;
    }
    QPointer<QWidget> target = window;
    evaluate(window, script, [done, target](const QVariant &answer) {
        if (answer.isValid()) {
            done(StepScripts::result(answer.toString()));
            return;
        }
        // No answer: a page that is being destroyed answers nothing. Look once its window is done with.
        QTimer::singleShot(0, [done, target] {
            PageResult result = StepScripts::result(QString());
            result.windowGone = !target;
            done(result);
        });
    });
}

bool EnginePageDriver::reload(QWidget *window)
{
    QWebEnginePage *page = pageOf(window);
    if (!page)
        return false;
    // In place of a page that did not load the view shows its own: the address the
    // window was given is loaded again, as a browser's reload does on its error page.
    auto *view = qobject_cast<PluginWebView *>(window);
    if (view && !view->property(PluginWebView::PageErrorProperty).toString().isEmpty()) {
        page->load(QUrl(view->url()));
        return true;
    }
    // From inside the page, as a portal's own script would: the document unloads as it
    // does for the user, and there is no answer to wait for.
    page->runJavaScript(QStringLiteral("location.reload()"));
    return true;
}

void EnginePageDriver::readItems(QWidget *student, std::function<void(const QJsonArray &)> done)
{
    evaluate(student, QStringLiteral("JSON.stringify(window.items || [])"),
             [done](const QVariant &result) {
                 // An invalid result becomes an empty string, which parses to an empty array, so a
                 // window without a page reads as having no items.
                 done(QJsonDocument::fromJson(result.toString().toUtf8()).array());
             });
}

void EnginePageDriver::watch(QWidget *window)
{
    QWebEnginePage *page = pageOf(window);
    auto *view = qobject_cast<PluginWebView *>(window);
    if (!page || !view)
        return;
    // A new document has not reported ready, whatever the last one did.
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [page] {
        page->setProperty(LoadingProperty, true);
        page->setProperty(ReadyProperty, false);
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, page,
                     [page] { page->setProperty(LoadingProperty, false); });
    QObject::connect(view, &PluginWebView::sig_ready, page, [page] { page->setProperty(ReadyProperty, true); });
}

bool EnginePageDriver::isLoading(QWidget *window) const
{
    QWebEnginePage *page = pageOf(window);
    return page && page->property(LoadingProperty).toBool();
}

bool EnginePageDriver::isReady(QWidget *window) const
{
    QWebEnginePage *page = pageOf(window);
    return page && page->property(ReadyProperty).toBool();
}
