#ifndef LESSONSCRIPT_H
#define LESSONSCRIPT_H

#include <QJsonObject>
#include <QString>
#include <QVector>

// One step of a scripted lesson: an action and its arguments, as written in the script.
struct LessonStep
{
    QString action;
    QJsonObject args;
    int timeoutMsecs = 15000;
    // An uncaught error in a page fails the script, unless it comes while such a step runs.
    bool allowErrors = false;
    // In a strict script a problem row fails the lesson, unless it comes while such a step
    // runs; an expectTraffic step for problem rows allows them too.
    bool allowProblems = false;
    // What the report calls the step: its "name", or "step N: action".
    QString name;
};

// A lesson script: a JSON object with a "steps" array, checked as a whole before it runs.
class LessonScript
{
public:
    // A relative screenshot file is left to the working folder here...
    bool parse(const QByteArray &json, QString *error);
    // ...and taken from the script's own folder here.
    bool load(const QString &path, QString *error);

    QVector<LessonStep> steps;
    // "strict": true: any problem row in the traffic fails the lesson.
    bool strict = false;

    // Every call name the traffic has, as expectTraffic and inspect take them; a business
    // event is "business" and its name.
    static const QStringList &trafficNames();

private:
    static bool parseStep(const QJsonObject &object, LessonStep *step, QString *error);
};

#endif // LESSONSCRIPT_H
