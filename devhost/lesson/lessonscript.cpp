/*
 * Turns the JSON text of a lesson into a checked list of steps, and refuses it with a message that
 * names the place or the step at fault. Control runs from load, which reads a file, through parse,
 * which checks the outer object, to parseStep, which checks one step at a time. The tables of keys
 * and call names near the top decide what a script may say, and the small value tests feed the
 * checks of each action. A step is handed on with its arguments still as JSON, except that window
 * names are brought to one form and, in load, picture paths are made absolute. The code that
 * performs steps can therefore read the arguments without checking them again.
 */
#include "lesson/lessonscript.h"

#include "classroom/nearestname.h"
#include "network/networksettings.h"
#include "traffic/trafficlog.h"
#include "tamselprotocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// A whole number in [low, high], as a JSON number.
bool isCount(const QJsonValue &value, double low, double high)
{
    // A missing key arrives here as an undefined value and fails this test, so a caller needs no
    // separate check that a required number is there.
    if (!value.isDouble())
        return false;
    // The comparison is made in double, so a bound beyond the range of int, such as the largest
    // chaos seed, works too.
    const double number = value.toDouble();
    return number >= low && number <= high && std::floor(number) == number;
}

// An empty array passes, and so do empty strings in it; only the types are checked.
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

// Text of nothing but spaces counts as empty, and a missing key fails like a value of the wrong
// type.
bool isText(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

// "teacher" or "student N", N a seat number from 1; the seat number alone, as on the
// command line, stands for "student N". An empty string when the value is neither.
QString windowName(const QJsonValue &value)
{
    // A seat has one to three digits and no leading zero: "student 12" matches, "student 0", "07"
    // and "1000" do not.
    static const QRegularExpression pattern(QStringLiteral("^(teacher|(student )?[1-9][0-9]{0,2})$"));
    // The JSON number 3 becomes "3" here. A number such as 2.5 fails isCount, and toString then
    // gives an empty string for it, which the pattern refuses.
    const QString text = value.isDouble() && isCount(value, 1, 999) ? QString::number(value.toInt()) : value.toString();
    if (!pattern.match(text).hasMatch())
        return QString();
    // Of the forms the pattern lets through, only the bare seat number starts with a digit, so "3"
    // becomes "student 3" and the others stay as they are.
    return text.at(0).isDigit() ? QStringLiteral("student ") + text : text;
}

// Returns false so that a check can report and leave in one statement. The caller may pass a null
// error when it does not want the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The keys each step may have besides these.
const QStringList &commonKeys()
{
    static const QStringList keys{QStringLiteral("do"), QStringLiteral("name"), QStringLiteral("timeout"),
                                  QStringLiteral("allowErrors"), QStringLiteral("allowProblems")};
    return keys;
}

// Every action, with the keys of its own.
const QHash<QString, QStringList> &actionKeys()
{
    // This table also defines which actions exist: parseStep refuses a name that is not a key
    // here. A new action needs its entry here, any checks of its values in parseStep, and code
    // that performs it.
    static const QHash<QString, QStringList> keys{
        {QStringLiteral("start"), {}},
        {QStringLiteral("join"), {}},
        {QStringLiteral("end"), {}},
        {QStringLiteral("waitForStudents"), {}},
        {QStringLiteral("rejoin"), {QStringLiteral("student")}},
        {QStringLiteral("answer"), {QStringLiteral("student"), QStringLiteral("option")}},
        {QStringLiteral("publish"), {QStringLiteral("question"), QStringLiteral("options")}},
        {QStringLiteral("wait"), {QStringLiteral("ms")}},
        {QStringLiteral("settle"), {QStringLiteral("ms")}},
        {QStringLiteral("screenshot"), {QStringLiteral("file")}},
        {QStringLiteral("inspect"), {QStringLiteral("call"), QStringLiteral("window")}},
        {QStringLiteral("network"),
         {QStringLiteral("window"), QStringLiteral("delay"), QStringLiteral("jitter"), QStringLiteral("reorderWindow")}},
        {QStringLiteral("chaos"), {QStringLiteral("seed"), QStringLiteral("off")}},
        {QStringLiteral("waitForReady"), {QStringLiteral("window")}},
        {QStringLiteral("reload"), {QStringLiteral("window")}},
        {QStringLiteral("eval"), {QStringLiteral("window"), QStringLiteral("js")}},
        {QStringLiteral("waitFor"), {QStringLiteral("window"), QStringLiteral("js")}},
        {QStringLiteral("expect"), {QStringLiteral("equals")}},
        {QStringLiteral("click"), {QStringLiteral("window"), QStringLiteral("selector")}},
        {QStringLiteral("fill"), {QStringLiteral("window"), QStringLiteral("selector"), QStringLiteral("text")}},
        {QStringLiteral("expectTraffic"),
         {QStringLiteral("call"), QStringLiteral("window"), QStringLiteral("crossing"), QStringLiteral("contains")}},
    };
    return keys;
}

// A key of the step that its action does not take, with the one probably meant.
QString unknownKey(const QJsonObject &object, const QString &action)
{
    // parseStep has looked the action up before calling this, so the lookup finds an entry; for
    // actions such as "join" the list is empty and only the common keys remain.
    const QStringList candidates = commonKeys() + actionKeys().value(action);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!candidates.contains(it.key())) {
            // Gathered only once a stray key has turned up. It holds the keys of every action, to
            // tell a key that is misplaced from one that is unknown everywhere.
            QStringList all = commonKeys();
            for (const QStringList &keys : actionKeys())
                all += keys;
            // A key of another action is named as such; a slip is named with what was meant.
            const QString hint = NearestName::hint(it.key(), candidates);
            // A near match among the step's own keys comes first. Without one, "seed" on a "wait"
            // step is reported as no key of a wait step, as the chaos action does have it.
            if (hint.isEmpty() && all.contains(it.key()))
                return QStringLiteral("\"%1\" is no key of a %2 step").arg(it.key(), action);
            return QStringLiteral("unknown key \"%1\"%2").arg(it.key(), hint);
        }
    }
    // An empty string tells the caller that every key is allowed.
    return QString();
}

// Where in the text a parser's offset falls, as an editor counts: from line 1, column 1.
// Qt's parser stops just past the character it could not take, or at the end.
QString placeOf(const QByteArray &json, int offset)
{
    const int at = offset < json.size() ? std::max(0, offset - 1) : int(json.size());
    const QByteArray before = json.left(at);
    // With no line break before the place, lastIndexOf gives -1 and the line starts at 0.
    const int lineStart = before.lastIndexOf('\n') + 1;
    // Decoded before counting, because a letter such as "é" takes two bytes in UTF-8 but is one
    // column in an editor.
    const int column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
    return QStringLiteral("line %1, column %2").arg(before.count('\n') + 1).arg(column);
}

// The call meant: the signals' names are past tenses of their own ("dataSended",
// "stoped"), a few letters from the English one, so a name may be further off than a slip.
QString unknownCall(const QString &call)
{
    QString nearest;
    // The allowed distance grows with the length, and the last 1 is there because the test below
    // is strict. A name of 9 letters gives 3 + 1 = 4, so distances up to 4 are accepted; a name of
    // 1 letter still gets 2.
    int nearestDistance = std::max(2, int(call.size()) / 3 + 1) + 1;
    for (const QString &name : LessonScript::trafficNames()) {
        const int distance = NearestName::distance(call.toLower(), name.toLower());
        // Being strict, this keeps the first of several equally near names, so the order of
        // trafficNames decides a tie.
        if (distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return QStringLiteral("\"call\": the traffic has no call \"%1\"%2")
        .arg(call, nearest.isEmpty() ? QString() : QStringLiteral(" (did you mean \"%1\"?)").arg(nearest));
}

// What follows "business " is not checked, since those event names are not in the list; a
// misspelled one shows only when the step waits for it in vain.
bool isTrafficName(const QString &call)
{
    return LessonScript::trafficNames().contains(call) || call.startsWith(QLatin1String("business "));
}

} // namespace

const QStringList &LessonScript::trafficNames()
{
    // The dev host's own crossings, then its problem rows: a name a row of a later kind
    // is given belongs here too, or scripts cannot wait for it.
    static const QStringList names{
        QStringLiteral("init"), QStringLiteral("start"), QStringLiteral("createWidget"), QStringLiteral("recvData"),
        QStringLiteral("data"), QStringLiteral("closeWidget"), QStringLiteral("reply"), QStringLiteral("request"),
        QStringLiteral("started"), QStringLiteral("stoped"), QStringLiteral("actived"), QStringLiteral("widgetShowed"),
        QStringLiteral("tipsShowed"), QStringLiteral("widgetVisibled"), QStringLiteral("dataSended"),
        QStringLiteral("dataRequested"), QString::fromLatin1(Protocol::AddedCall), QString::fromLatin1(Protocol::ChangedCall),
        QString::fromLatin1(Protocol::RemovedCall), QStringLiteral("ready"), QStringLiteral("business"),
        QStringLiteral("held"), QStringLiteral("reload"), QStringLiteral("redeliver"), QStringLiteral("from broker"), QStringLiteral("deleted"),
        QStringLiteral("plugin"), QStringLiteral("webview"), QStringLiteral("console"), QStringLiteral("uncaught error"),
        QStringLiteral("load failed"), QStringLiteral("not ready"), QStringLiteral("page crashed"),
        QStringLiteral("call failed"), QStringLiteral("report refused"), QStringLiteral("not responding"),
        QStringLiteral("lesson restarted"), QStringLiteral("lesson code changed"), QStringLiteral("file not found"),
        QStringLiteral("file failed"),
    };
    return names;
}

// Either the whole script is taken or nothing is: after a failure steps is empty and strict is
// false, whatever the object held before.
bool LessonScript::parse(const QByteArray &json, QString *error)
{
    steps.clear();
    strict = false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, QStringLiteral("%1: %2").arg(placeOf(json, parseError.offset), parseError.errorString()));
    if (!document.isObject())
        return fail(error, QStringLiteral("not a JSON object, but %1").arg(document.isArray() ? "an array" : "nothing"));
    const QJsonObject script = document.object();
    static const QStringList scriptKeys{QStringLiteral("steps"), QStringLiteral("strict")};
    // Unknown keys are refused rather than skipped, as a misspelled "strict" would otherwise let a
    // lesson run with its problem rows ignored.
    for (auto it = script.begin(); it != script.end(); ++it) {
        if (!scriptKeys.contains(it.key()))
            return fail(error, QStringLiteral("unknown key \"%1\"%2").arg(it.key(), NearestName::hint(it.key(), scriptKeys)));
    }
    const QJsonValue strictness = script.value(QStringLiteral("strict"));
    if (!strictness.isUndefined() && !strictness.isBool())
        return fail(error, QStringLiteral("\"strict\" must be true or false"));
    // The array must be there but may be empty, which gives a script with no steps.
    const QJsonValue list = script.value(QStringLiteral("steps"));
    if (!list.isArray())
        return fail(error, QStringLiteral("\"steps\" must be an array"));

    // Steps are gathered apart and assigned only after the last one has passed, so that a mistake
    // in step 5 does not leave the first four behind.
    QVector<LessonStep> parsed;
    int number = 0;
    for (const QJsonValue &value : list.toArray()) {
        ++number;
        LessonStep step;
        QString problem;
        // parseStep sets a message whenever it fails, so an empty problem means that the value was
        // not an object and parseStep was not called.
        if (!value.isObject() || !parseStep(value.toObject(), &step, &problem)) {
            return fail(error, QStringLiteral("step %1: %2")
                                   .arg(number)
                                   .arg(problem.isEmpty() ? QStringLiteral("not an object") : problem));
        }
        // Numbers count from 1, as in the error messages, so an unnamed second step that runs eval
        // is called "step 2: eval".
        if (step.name.isEmpty())
            step.name = QStringLiteral("step %1: %2").arg(number).arg(step.action);
        parsed.append(step);
    }
    steps = parsed;
    // A missing "strict" is undefined, and toBool gives false for it.
    strict = strictness.toBool();
    return true;
}

// Like parse, this leaves no steps behind when the text is refused. A file that cannot be opened
// leaves the object as it was, because parse is not reached.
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
    // An absolute path is kept by absoluteFilePath, and cleanPath folds the dots: "../shots/a.png"
    // from a script in /work/lessons becomes /work/shots/a.png.
    for (LessonStep &step : steps) {
        const QString picture = step.args.value(QStringLiteral("file")).toString();
        // A screenshot step without a file is left without one, so the default path of the lesson
        // runner can apply.
        if (step.action == QLatin1String("screenshot") && !picture.isEmpty())
            step.args.insert(QStringLiteral("file"), QDir::cleanPath(folder.absoluteFilePath(picture)));
    }
    return true;
}

// The common keys are checked first, then the window, then the action's own keys. The step may be
// partly filled when this returns false, so the caller must drop it then.
bool LessonScript::parseStep(const QJsonObject &object, LessonStep *step, QString *error)
{
    const QJsonValue doing = object.value(QStringLiteral("do"));
    const QString action = doing.toString();
    if (!doing.isString())
        return fail(error, QStringLiteral("\"do\" must name the step's action"));
    if (!actionKeys().contains(action))
        return fail(error, QStringLiteral("unknown action \"%1\"%2").arg(action, NearestName::hint(action, actionKeys().keys())));
    // Stray keys are looked for before the values, so a click step with "selecter" is told of the
    // misspelled key and not of a missing selector.
    const QString stray = unknownKey(object, action);
    if (!stray.isEmpty())
        return fail(error, stray);
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isUndefined() && !isText(name))
        return fail(error, QStringLiteral("\"name\" must be a non-empty string"));
    // Stays empty when the script gives no name; parse then fills it in, as only parse knows the
    // step's number.
    step->name = name.toString().trimmed();
    const QJsonValue allowProblems = object.value(QStringLiteral("allowProblems"));
    if (!allowProblems.isUndefined() && !allowProblems.isBool())
        return fail(error, QStringLiteral("\"allowProblems\" must be true or false"));
    step->allowProblems = allowProblems.toBool();
    // Checked here once for both actions that take a call. A value that is not a string passes
    // this point and is refused in the branch of its action.
    const QJsonValue call = object.value(QStringLiteral("call"));
    if (call.isString() && !isTrafficName(call.toString()))
        return fail(error, unknownCall(call.toString()));
    const QJsonValue timeout = object.value(QStringLiteral("timeout"));
    // Without the key the step keeps the default limit from LessonStep. Zero is refused, since a
    // step could not wait at all with it.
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
    // These actions cannot do without a window. The others that take one, such as network and
    // expectTraffic, may leave it out, but a window that is given must be valid for them too.
    const bool needsWindow = action == QLatin1String("eval") || action == QLatin1String("waitFor")
                             || action == QLatin1String("click") || action == QLatin1String("fill")
                             || action == QLatin1String("reload") || action == QLatin1String("waitForReady");
    const QString windowShown = windowName(window);
    if ((needsWindow || !window.isUndefined()) && windowShown.isEmpty())
        return fail(error, QStringLiteral("\"window\" must be \"teacher\" or \"student N\""));

    if (action == QLatin1String("eval") || action == QLatin1String("waitFor")) {
        if (!isText(object.value(QStringLiteral("js"))))
            return fail(error, QStringLiteral("\"js\" must be a non-empty string"));
    } else if (action == QLatin1String("click") || action == QLatin1String("fill")) {
        if (!isText(object.value(QStringLiteral("selector"))))
            return fail(error, QStringLiteral("\"selector\" must be a non-empty string"));
        // An empty text is allowed, unlike an empty selector, so this tests the type alone.
        if (action == QLatin1String("fill") && !object.value(QStringLiteral("text")).isString())
            return fail(error, QStringLiteral("\"text\" must be a string"));
    } else if (action == QLatin1String("expect")) {
        // Tests for the key and not for a type, because any JSON value can be expected, null
        // included.
        if (!object.contains(QStringLiteral("equals")))
            return fail(error, QStringLiteral("\"equals\" must hold the value the last eval is to give"));
    } else if (action == QLatin1String("expectTraffic")) {
        if (!isText(object.value(QStringLiteral("call"))))
            return fail(error, QStringLiteral("\"call\" must be a non-empty string"));
        const QJsonValue crossing = object.value(QStringLiteral("crossing"));
        // Receives the parsed crossing, which is not used here; the step keeps the text, and
        // PageSteps::hasTraffic converts it again.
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
        bool any = false;
        // The settings and their limits come from NetworkSettings, but a new field's key must be
        // added to actionKeys as well, or unknownKey refuses it before this loop sees it.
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
        // A step that names only a window would change nothing, so at least one setting is
        // required.
        if (!any)
            return fail(error, QStringLiteral("a network step sets \"delay\", \"jitter\" or \"reorderWindow\""));
    } else if (action == QLatin1String("chaos")) {
        const QJsonValue off = object.value(QStringLiteral("off"));
        // Equal sides mean that neither an "off" nor a valid seed is there, or that both are. With
        // a seed of 7 and no "off" the sides are true and false, and the step passes. "off" has no
        // meaning but true, so "off": false is refused.
        if (off.isUndefined() == !isCount(object.value(QStringLiteral("seed")), 0, 4294967295.0)
            || (!off.isUndefined() && off != QJsonValue(true)))
            return fail(error, QStringLiteral("a chaos step has a \"seed\" from 0 to 4294967295, or \"off\": true"));
    } else if (action == QLatin1String("settle")) {
        // Optional here, because the settle step has a default of its own; a wait step must say
        // how long.
        const QJsonValue quiet = object.value(QStringLiteral("ms"));
        if (!quiet.isUndefined() && !isCount(quiet, 0, 60000))
            return fail(error, QStringLiteral("\"ms\" must be a whole number up to 60000"));
    } else if (action == QLatin1String("wait")) {
        if (!isCount(object.value(QStringLiteral("ms")), 0, 60000))
            return fail(error, QStringLiteral("\"ms\" must be a whole number up to 60000"));
    }
    step->action = action;
    // The whole object is kept, common keys included.
    step->args = object;
    // The form "student N" replaces a bare number, as the steps later compare this text with the
    // window names in the traffic and look windows up by it.
    if (!windowShown.isEmpty())
        step->args.insert(QStringLiteral("window"), windowShown);
    return true;
}
