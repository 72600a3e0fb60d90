#ifndef LESSONPEER_H
#define LESSONPEER_H

#include "commandinput.h"
#include "hostoptions.h"
#include "lesson/lessonprocess.h"

#include <QLoggingCategory>
#include <QTextStream>

#include <functional>
#include <memory>

// A line on standard output, at once: the test reads it as it comes.
inline void say(const QString &line)
{
    static QTextStream out(stdout);
    out << line << Qt::endl;
}

// What a process of a lesson over a broker has before its classroom: the dev host's
// options, the broker checked and the plugin module loaded. Debug lines are off: they
// would be most of the output.
struct LessonPeer
{
    HostOptions options;
    std::unique_ptr<LessonProcess> lesson;

    // Zero when all is there, otherwise the status to stop with, having said why.
    int open(const QStringList &arguments, const QString &program, const QString &modulePath)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ntamsel.*.debug=false"));
        QString message;
        if (!options.parse(arguments, &message)) {
            QTextStream(stderr) << message << '\n';
            return 2;
        }
        lesson = std::make_unique<LessonProcess>(options.settings, options.broker);
        if (!lesson->check(&message)) {
            QTextStream(stderr) << program << ": " << message << '\n';
            return 2;
        }
        if (!lesson->load(modulePath, &message)) {
            QTextStream(stderr) << message << '\n';
            return 1;
        }
        return 0;
    }

    // Takes a command a line from standard input, starts the broker's side and says
    // "ready"; returns what the event loop does.
    int run(QCoreApplication *app, std::function<void(const QString &)> command)
    {
        readCommands(app, std::move(command));
        lesson->start();
        say(QStringLiteral("ready"));
        return app->exec();
    }
};

#endif // LESSONPEER_H
