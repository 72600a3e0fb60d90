/*
 * Turns a script's JSON into LessonStep values and refuses the whole script at the first step that
 * breaks a rule. load() reads a file, hands it to parse() and then rebases the screenshot paths;
 * parse() sends each array element through parseStep(), which checks the fields the action needs
 * and keeps the object itself as the step's args. An error travels up through the fail() helper
 * and gains the step number and then the path on its way. The runner reads counts and texts from
 * the args without checking them again, so it relies on the rules kept here.
 */
#include "lesson/lessonscript.h"

#include "network/networksettings.h"
#include "traffic/trafficlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace {

// A whole number in [low, high], as a JSON number.
bool isCount(const QJsonValue &value, double low, double high)
{
    // A numeric string such as "2" is no JSON number and is refused, as is 2.5, whose floor is 2.
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return number >= low && number <= high && std::floor(number) == number;
}

bool isTextList(const QJsonValue &value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            return false;
    }
    return true;
}

bool isText(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

// "teacher" or "student N", N a seat number from 1; the seat number alone, as on the
// command line, stands for "student N". An empty string when the value is neither.
QString windowName(const QJsonValue &value)
{
    static const QRegularExpression pattern(QStringLiteral("^(teacher|(student )?[1-9][0-9]{0,2})$"));
    // So 2, "2" and "student 2" all give "student 2", while 0, 1.5 and "student 0" give an empty
    // string. A number that is out of range or not whole goes through toString(), which is empty
    // for a number and matches nothing.
    const QString text = value.isDouble() && isCount(value, 1, 999) ? QString::number(value.toInt()) : value.toString();
    if (!pattern.match(text).hasMatch())
        return QString();
    return text.at(0).isDigit() ? QStringLiteral("student ") + text : text;
}

// Returns false in any case, so a check can report and leave in one statement; error may be null.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool LessonScript::parse(const QByteArray &json, QString *error)
{
    // Cleared first and filled only at the end, so steps is empty after a failed parse and does
    // not hold the valid part of a script.
    steps.clear();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject())
        return fail(error, QStringLiteral("not a JSON object: %1").arg(parseError.errorString()));
    const QJsonValue list = document.object().value(QStringLiteral("steps"));
    if (!list.isArray())
        return fail(error, QStringLiteral("\"steps\" must be an array"));

    QVector<LessonStep> parsed;
    int number = 0;
    for (const QJsonValue &value : list.toArray()) {
        // Counts from 1, as the runner does in its own messages.
        ++number;
        LessonStep step;
        QString problem;
        // problem stays empty only when the element is no object, for parseStep() gives a text
        // whenever it returns false.
        if (!value.isObject() || !parseStep(value.toObject(), &step, &problem)) {
            return fail(error, QStringLiteral("step %1: %2")
                                   .arg(number)
                                   .arg(problem.isEmpty() ? QStringLiteral("not an object") : problem));
        }
        parsed.append(step);
    }
    steps = parsed;
    return true;
}

bool LessonScript::load(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    if (!parse(file.readAll(), error)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, *error);
        return false;
    }
    // A script names its pictures from where it lies, so that it runs from any folder.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (LessonStep &step : steps) {
        // A script at /lessons/a/run.json that names ../shots/one.png saves to
        // /lessons/shots/one.png; an absolute path stays where it points. A step without a file is
        // left alone, so it still falls back to the run's default path.
        const QString picture = step.args.value(QStringLiteral("file")).toString();
        if (step.action == QLatin1String("screenshot") && !picture.isEmpty())
            step.args.insert(QStringLiteral("file"), QDir::cleanPath(folder.absoluteFilePath(picture)));
    }
    return true;
}

// step comes in with its defaults, and a timeout the script leaves out keeps its own. action and
// args are set only after all checks, so on failure step is partly filled at best and must be
// thrown away, as parse() does.
bool LessonScript::parseStep(const QJsonObject &object, LessonStep *step, QString *error)
{
    const QString action = object.value(QStringLiteral("do")).toString();
    const QJsonValue timeout = object.value(QStringLiteral("timeout"));
    if (!timeout.isUndefined()) {
        if (!isCount(timeout, 1, 120000))
            return fail(error, QStringLiteral("\"timeout\" must be a whole number of milliseconds up to 120000"));
        step->timeoutMsecs = timeout.toInt();
    }
    const QJsonValue allowErrors = object.value(QStringLiteral("allowErrors"));
    if (!allowErrors.isUndefined() && !allowErrors.isBool())
        return fail(error, QStringLiteral("\"allowErrors\" must be true or false"));
    step->allowErrors = allowErrors.toBool();

    const QJsonValue student = object.value(QStringLiteral("student"));
    if (action == QLatin1String("rejoin") || action == QLatin1String("answer")) {
        if (!isCount(student, 1, 1000))
            return fail(error, QStringLiteral("\"student\" must be a seat number from 1"));
    }
    const QJsonValue window = object.value(QStringLiteral("window"));
    const bool needsWindow = action == QLatin1String("eval") || action == QLatin1String("waitFor")
                             || action == QLatin1String("click") || action == QLatin1String("fill")
                             || action == QLatin1String("reload") || action == QLatin1String("waitForReady");
    // Empty both when no window is given and when the given one is malformed; the test below tells
    // the two apart by isUndefined(), so even a step that needs no window may not carry a bad one.
    const QString name = windowName(window);
    if ((needsWindow || !window.isUndefined()) && name.isEmpty())
        return fail(error, QStringLiteral("\"window\" must be \"teacher\" or \"student N\""));

    if (action == QLatin1String("eval") || action == QLatin1String("waitFor")) {
        if (!isText(object.value(QStringLiteral("js"))))
            return fail(error, QStringLiteral("\"js\" must be a non-empty string"));
    } else if (action == QLatin1String("click") || action == QLatin1String("fill")) {
        if (!isText(object.value(QStringLiteral("selector"))))
            return fail(error, QStringLiteral("\"selector\" must be a non-empty string"));
        if (action == QLatin1String("fill") && !object.value(QStringLiteral("text")).isString())
            return fail(error, QStringLiteral("\"text\" must be a string"));
    } else if (action == QLatin1String("expect")) {
        // Tests for the key and not its value, so that null can be expected as a result too.
        if (!object.contains(QStringLiteral("equals")))
            return fail(error, QStringLiteral("\"equals\" must hold the value the last eval is to give"));
    } else if (action == QLatin1String("expectTraffic")) {
        if (!isText(object.value(QStringLiteral("call"))))
            return fail(error, QStringLiteral("\"call\" must be a non-empty string"));
        const QJsonValue crossing = object.value(QStringLiteral("crossing"));
        TrafficLog::Crossing known;
        if (!crossing.isUndefined() && !TrafficLog::crossingFromKey(crossing.toString(), &known))
            return fail(error, QStringLiteral("\"crossing\" must be host-to-plugin, plugin-to-host, "
                                              "plugin-to-page, page-to-plugin, client or problem"));
        const QJsonValue contains = object.value(QStringLiteral("contains"));
        if (!contains.isUndefined() && !contains.isString())
            return fail(error, QStringLiteral("\"contains\" must be a string"));
    } else if (action == QLatin1String("screenshot")) {
        const QJsonValue file = object.value(QStringLiteral("file"));
        if (!file.isUndefined() && !isText(file))
            return fail(error, QStringLiteral("\"file\" must be a non-empty path"));
    } else if (action == QLatin1String("inspect")) {
        if (!isText(object.value(QStringLiteral("call"))))
            return fail(error, QStringLiteral("\"call\" must be a non-empty string"));
    } else if (action == QLatin1String("publish")) {
        const QJsonValue question = object.value(QStringLiteral("question"));
        if (!question.isString() || question.toString().trimmed().isEmpty())
            return fail(error, QStringLiteral("\"question\" must be a non-empty string"));
        if (!isTextList(object.value(QStringLiteral("options"))))
            return fail(error, QStringLiteral("\"options\" must be an array of strings"));
    } else if (action == QLatin1String("answer")) {
        if (!isCount(object.value(QStringLiteral("option")), 0, 1000))
            return fail(error, QStringLiteral("\"option\" must be an option's index from 0"));
    } else if (action == QLatin1String("network")) {
        // Remembers whether the step named a setting at all; one that names none would change
        // nothing and is refused.
        bool any = false;
        for (const NetworkSettings::Field field : NetworkSettings::fields()) {
            const QString key = NetworkSettings::scriptKey(field);
            const QJsonValue value = object.value(key);
            if (value.isUndefined())
                continue;
            if (!isCount(value, 0, NetworkSettings::maximum(field)))
                return fail(error, QStringLiteral("\"%1\" must be a whole number from 0 to %2")
                                       .arg(key)
                                       .arg(NetworkSettings::maximum(field)));
            any = true;
        }
        if (!any)
            return fail(error, QStringLiteral("a network step sets \"delay\", \"jitter\" or \"reorderWindow\""));
    } else if (action == QLatin1String("chaos")) {
        const QJsonValue off = object.value(QStringLiteral("off"));
        // Exactly one of the two may be given. With a seed of 7 alone the sides are true and
        // false, so the step passes; with neither, both are true, with both, both are false, and
        // equal sides are refused. The second line also refuses "off": false.
        if (off.isUndefined() == !isCount(object.value(QStringLiteral("seed")), 0, 4294967295.0)
            || (!off.isUndefined() && off != QJsonValue(true)))
            return fail(error, QStringLiteral("a chaos step has a \"seed\" from 0 to 4294967295, or \"off\": true"));
    } else if (action == QLatin1String("settle")) {
        // Optional here, where wait insists on it; the runner then uses its default quiet time.
        const QJsonValue quiet = object.value(QStringLiteral("ms"));
        if (!quiet.isUndefined() && !isCount(quiet, 0, 60000))
            return fail(error, QStringLiteral("\"ms\" must be a whole number up to 60000"));
    } else if (action == QLatin1String("wait")) {
        if (!isCount(object.value(QStringLiteral("ms")), 0, 60000))
            return fail(error, QStringLiteral("\"ms\" must be a whole number up to 60000"));
    } else if (action != QLatin1String("start") && action != QLatin1String("join")
               && action != QLatin1String("reload") && action != QLatin1String("waitForReady")
               && action != QLatin1String("rejoin") && action != QLatin1String("waitForStudents")
               && action != QLatin1String("end")) {
        // The names excluded above need no arguments of their own, or had them checked earlier, as
        // rejoin and reload did. A new action has to be added there or given a branch, or it is
        // refused here.
        return fail(error, QStringLiteral("unknown action \"%1\"").arg(action));
    }
    step->action = action;
    step->args = object;
    // Replaces the script's spelling by the one form the runner compares with window names in the
    // traffic: a window written as 2 is stored as "student 2".
    if (!name.isEmpty())
        step->args.insert(QStringLiteral("window"), name);
    return true;
}
