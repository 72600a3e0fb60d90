/*
 * Works the portal pages from outside by running small scripts in the page behind a window. The
 * actions and readItems go through evaluate, which finds the page with pageOf and hands the result
 * to a callback. The engine answers later, so an action returns before the page has carried it
 * out.
 */
#include "enginepagedriver.h"

#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Arguments go into a script as one JSON array literal, never pasted in as code.
QString withArguments(const char *function, const QJsonArray &arguments)
{
    // With option 2 the script ends in .apply(null, [2]), so quotes or line breaks in a question
    // stay data.
    return QStringLiteral("(%1).apply(null, %2)")
        .arg(QLatin1String(function),
             QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

// The same clicks a teacher or a student makes.
constexpr char PublishScript[] = R"(function (question, options) {
    document.getElementById('question').value = question;
    document.getElementById('options').value = options.join('\n');
    document.getElementById('publish').click();
})";
constexpr char EndScript[] = R"(function () {
    document.getElementById('end').click();
})";
// The index counts from 0, and one past the last button does nothing.
constexpr char AnswerScript[] = R"(function (index) {
    var button = document.querySelectorAll('#choices button')[index];
    if (button)
        button.click();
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

void EnginePageDriver::answer(QWidget *student, int option)
{
    evaluate(student, withArguments(AnswerScript, {option}), [](const QVariant &) {});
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
