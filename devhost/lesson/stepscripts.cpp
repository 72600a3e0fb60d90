/*
 * Builds the JavaScript a lesson step runs in a page and reads back its answer. The builders join
 * a constant function and its arguments through withArguments(), and result() parses the JSON text
 * the call returns. Promises take more than one round: evaluate() answers with a number, and
 * settled() is run with it in the same page until no number is pending. Between rounds the state
 * lives in the page's window, not here.
 */
#include "lesson/stepscripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Indirect eval runs in the page's global scope, as the author's code would in a console.
// The engine hands back a value at once and never awaits it: a promise is kept, under a
// number, in a table the page does not enumerate, until its outcome is asked for.
constexpr char EvaluateScript[] = R"(function (source, truth) {
    try {
        var value = (0, eval)(source);
        if (truth)
            value = !!value;
        else if (value && typeof value.then === 'function') {
            if (!window.__tamselSteps)
                Object.defineProperty(window, '__tamselSteps', { value: { next: 1, settled: {} } });
            var steps = window.__tamselSteps;
            var id = steps.next++;
            steps.settled[id] = null;
            Promise.resolve(value).then(function (result) {
                steps.settled[id] = { ok: true, value: result === undefined ? null : result };
            }, function (reason) {
                steps.settled[id] = { ok: false, error: 'the promise was rejected: ' + String(reason) };
            });
            return JSON.stringify({ ok: true, pending: id });
        }
        return JSON.stringify({ ok: true, value: value === undefined ? null : value });
    } catch (e) {
        return JSON.stringify({ ok: false, error: String(e) });
    }
})";
// A null entry is a promise still open. The table goes with its page, so a missing table or number
// is taken for a new page. An outcome leaves the table before it is turned into JSON, so it is
// handed out once, even when stringify throws on a cyclic object.
constexpr char SettledScript[] = R"(function (id) {
    var steps = window.__tamselSteps;
    if (!steps || !(id in steps.settled))
        return JSON.stringify({ ok: false, error: 'the page was replaced before the promise settled' });
    var outcome = steps.settled[id];
    if (!outcome)
        return JSON.stringify({ ok: true, pending: id });
    delete steps.settled[id];
    try {
        return JSON.stringify(outcome);
    } catch (e) {
        return JSON.stringify({ ok: false, error: 'the promise gave no JSON value: ' + String(e) });
    }
})";
// A malformed selector makes querySelector throw and comes back as an error; a valid one that
// matches nothing is an ok answer with the value false.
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
// The value is true once typed, false when nothing matches, and the element's tag (with
// its input type) when it takes no text.
constexpr char FillScript[] = R"(function (selector, text) {
    try {
        var element = document.querySelector(selector);
        if (!element)
            return JSON.stringify({ ok: true, value: false });
        var tag = element.tagName.toLowerCase();
        var noText = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'];
        var typed = tag === 'textarea' || (tag === 'input' && noText.indexOf(element.type) < 0);
        if (!typed && !element.isContentEditable)
            return JSON.stringify({ ok: true, value: tag === 'input' ? '<input type=' + element.type + '>' : '<' + tag + '>' });
        element.focus();
        if (typed)
            element.value = text;
        else
            element.textContent = text;
        element.dispatchEvent(new Event('input', { bubbles: true }));
        element.dispatchEvent(new Event('change', { bubbles: true }));
        return JSON.stringify({ ok: true, value: true });
    } catch (e) {
        return JSON.stringify({ ok: false, error: String(e) });
    }
})";

} // namespace

QString StepScripts::withArguments(const char *function, const QJsonArray &arguments)
{
    // One arg() call fills both places in a single pass, so a %1 or %2 in the author's text stays
    // as it is. For evaluate("1+1") the call ends in .apply(null, ["1+1",false]), and the array's
    // items become the parameters in order.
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
    // With truth set, the page reduces the value to true or false before it looks for a promise,
    // so this never answers with a pending number.
    return withArguments(EvaluateScript, {source, true});
}

QString StepScripts::settled(int id)
{
    return withArguments(SettledScript, {id});
}

QString StepScripts::json(const QJsonValue &value)
{
    // A document holds an object or an array: wrap the value and cut the brackets off.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QString StepScripts::click(const QString &selector)
{
    return withArguments(ClickScript, {selector});
}

QString StepScripts::fill(const QString &selector, const QString &text)
{
    // A refused element gives a string such as "<input type=checkbox>", for which toBool() is
    // false just as for no match: tell the two apart by the value's type.
    return withArguments(FillScript, {selector, text});
}

PageResult StepScripts::result(const QString &answer)
{
    PageResult result;
    // An empty or broken answer parses to an empty object, with neither ok nor an error text, and
    // so reaches the last branch.
    const QJsonObject object = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (object.value(QStringLiteral("ok")).toBool()) {
        result.ran = true;
        result.value = object.value(QStringLiteral("value"));
        // The page numbers promises from 1, so the 0 of an absent key means nothing is pending.
        result.pending = object.value(QStringLiteral("pending")).toInt();
    } else if (object.value(QStringLiteral("error")).isString()) {
        result.error = object.value(QStringLiteral("error")).toString();
    } else {
        result.error = QStringLiteral("the page gave no answer; it may still be loading");
    }
    return result;
}
