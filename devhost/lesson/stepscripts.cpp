#include "lesson/stepscripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Indirect eval runs in the page's global scope, as the author's code would in a console.
constexpr char EvaluateScript[] = R"(function (source, truth) {
    try {
        var value = (0, eval)(source);
        if (truth)
            value = !!value;
        return JSON.stringify({ ok: true, value: value === undefined ? null : value });
    } catch (e) {
        return JSON.stringify({ ok: false, error: String(e) });
    }
})";
constexpr char ClickScript[] = R"(function (selector) {
    try {
        var element = document.querySelector(selector);
        if (element)
            element.click();
        return JSON.stringify({ ok: true, value: !!element });
    } catch (e) {
        return JSON.stringify({ ok: false, error: String(e) });
    }
})";
constexpr char FillScript[] = R"(function (selector, text) {
    try {
        var element = document.querySelector(selector);
        if (element) {
            element.focus();
            element.value = text;
            element.dispatchEvent(new Event('input', { bubbles: true }));
            element.dispatchEvent(new Event('change', { bubbles: true }));
        }
        return JSON.stringify({ ok: true, value: !!element });
    } catch (e) {
        return JSON.stringify({ ok: false, error: String(e) });
    }
})";

} // namespace

QString StepScripts::withArguments(const char *function, const QJsonArray &arguments)
{
    return QStringLiteral("(%1).apply(null, %2)")
        .arg(QLatin1String(function),
             QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

QString StepScripts::evaluate(const QString &source)
{
    return withArguments(EvaluateScript, {source, false});
}

QString StepScripts::isTrue(const QString &source)
{
    return withArguments(EvaluateScript, {source, true});
}

QString StepScripts::click(const QString &selector)
{
    return withArguments(ClickScript, {selector});
}

QString StepScripts::fill(const QString &selector, const QString &text)
{
    return withArguments(FillScript, {selector, text});
}

PageResult StepScripts::result(const QString &answer)
{
    PageResult result;
    const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (object.value(QStringLiteral("ok")).toBool()) {
        result.ran = true;
        result.value = object.value(QStringLiteral("value"));
    } else if (object.value(QStringLiteral("error")).isString()) {
        result.error = object.value(QStringLiteral("error")).toString();
    } else {
        result.error = QStringLiteral("the page gave no answer; it may still be loading");
    }
    return result;
}
