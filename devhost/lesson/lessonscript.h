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

private:
    static bool parseStep(const QJsonObject &object, LessonStep *step, QString *error);
};

#endif // LESSONSCRIPT_H
