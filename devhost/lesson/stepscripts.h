#ifndef STEPSCRIPTS_H
#define STEPSCRIPTS_H

#include "lesson/pagedriver.h"

#include <QJsonArray>
#include <QString>

// The scripts a lesson step runs in a page. Each answers with one JSON text,
// {"ok":true,"value":…} or {"ok":false,"error":"…"}; what the script author wrote goes
// in as a JSON string literal, never pasted into the code around it.
namespace StepScripts {

// The value of the author's code (an expression, or statements and their last value).
// A promise answers with a pending number, for settled().
QString evaluate(const QString &source);
// A promise's outcome once it has settled: its value, or its rejection as the error;
// until then the same pending number.
QString settled(int id);
// Whether the author's code gives a true value; an exception counts as not yet.
QString isTrue(const QString &source);
// Clicks the first element that matches; the value is false when none does.
QString click(const QString &selector);
// Types text into the first element that matches, with the input and change events a
// user's typing fires; the value is false when none matches, and the element's tag when
// it takes no text.
QString fill(const QString &selector, const QString &text);

// A call of a JavaScript function's text on arguments passed as one JSON array literal.
QString withArguments(const char *function, const QJsonArray &arguments);

// The JSON text of a value, as a step's message quotes it.
QString json(const QJsonValue &value);

// Reads a script's answer as the engine hands it back.
PageResult result(const QString &answer);

} // namespace StepScripts

#endif // STEPSCRIPTS_H
