#ifndef LESSONPEER_H
#define LESSONPEER_H

#include "hostoptions.h"
#include "pluginmodule.h"
#include "relay/brokerlesson.h"

#include <QLoggingCategory>
#include <QTextStream>

#include <memory>

// What a process of a lesson over a broker has before its classroom: the dev host's
// options, the broker checked and the plugin module loaded. Debug lines are off: they
// would be most of the output.
struct LessonPeer
{
    HostOptions options;
    std::unique_ptr<BrokerLesson> broker;
    PluginModule module;

    // Zero when all is there, otherwise the status to stop with, having said why.
    int open(const QStringList &arguments, const QString &program, const QString &modulePath)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ntamsel.*.debug=false"));
        QString message;
        if (!options.parse(arguments, &message)) {
            QTextStream(stderr) << message << '\n';
            return 2;
        }
        broker = std::make_unique<BrokerLesson>(options.broker);
        if (!broker->check(&message)) {
            QTextStream(stderr) << program << ": " << message << '\n';
            return 2;
        }
        if (!module.load(modulePath)) {
            QTextStream(stderr) << module.errorString() << '\n';
            return 1;
        }
        return 0;
    }
};

#endif // LESSONPEER_H
