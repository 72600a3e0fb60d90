/*
 * Turns argv into a run that can start or an exit status. The checks in read go in a fixed order
 * and the first failure ends them: raw arguments, parsed options, script, then the files to write
 * or replay, then the module. The options and the script are filled in on the way, so after a
 * refusal they may be half read. The engine's argument list is built separately, from the same
 * argv.
 */
#include "commandline.h"

#include "hostoptions.h"
#include "lesson/lessonscript.h"
#include "classroom/pluginmodule.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace CommandLine {

namespace {

int refuse(const QString &message)
{
    QTextStream(stderr) << "tamsel-devhost: " << message << Qt::endl;
    return 2;
}

// The report is written at the end; a folder it cannot go to is found out now.
bool canWrite(const QString &path, QString *problem)
{
    // QSaveFile writes to a temporary file until it is committed, so opening one tests the folder
    // and leaves an earlier report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = QStringLiteral("--report: %1: %2").arg(path, file.errorString());
        return false;
    }
    file.cancelWriting();
    return true;
}

// The recording is opened once the classroom exists; a file it could not go to is found out now.
bool canRecord(const QString &path, QString *problem)
{
    // Nothing is opened or created here. A file that exists must be a regular, writable one; a new
    // one needs only a writable folder.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir() || !folder.isWritable() || (file.exists() && (!file.isFile() || !file.isWritable()))) {
        *problem = QStringLiteral("--record: %1 cannot be written").arg(path);
        return false;
    }
    return true;
}

} // namespace

int read(int argc, char **argv, HostOptions &options, LessonScript &script, QString *modulePath)
{
    const QString refused = HostOptions::refusedArgument(argc, argv);
    if (!refused.isEmpty())
        return refuse(refused);
    // Gone before the QApplication comes: there is one application object at a time.
    QCoreApplication reader(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamsel-devhost"));
    QString message;
    // A false return also covers --help: the message is then the help text, which goes to standard
    // output with status 0.
    if (!options.parse(QCoreApplication::arguments(), &message)) {
        if (options.helpShown) {
            QTextStream(stdout) << message << Qt::endl;
            return 0;
        }
        return refuse(message);
    }
    for (const QString &problem : qAsConst(options.settingsProblems))
        QTextStream(stderr) << "tamsel-devhost: settings: " << problem << Qt::endl;
    if (!options.scriptPath.isEmpty() && !script.load(options.scriptPath, &message))
        return refuse(message);
    if (!options.reportPath.isEmpty() && !canWrite(options.reportPath, &message))
        return refuse(message);
    if (!options.recordPath.isEmpty() && !canRecord(options.recordPath, &message))
        return refuse(message);
    // Opened only to learn whether it can be read; the handle closes when this function returns.
    QFile recording(options.replayPath);
    if (!options.replayPath.isEmpty() && !recording.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("%1: %2").arg(options.replayPath, recording.errorString()));
    *modulePath = !options.modulePath.isEmpty()
                      ? options.modulePath
                      : QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/libTamsel.so");
    PluginModule module;
    if (!module.check(*modulePath))
        return refuse(module.errorString());
    return -1;
}

std::vector<char *> engineArguments(int argc, char **argv)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        // One dash or two, the bare name is left: "--remote-debugging-port=9000" and
        // "-remote-debugging-port=9000" both become "remote-debugging-port=9000".
        const QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
        if (i > 0 && argument.startsWith('-') && name == "remote-debugging-port") {
            ++i; // its value
            continue;
        }
        if (i > 0 && argument.startsWith('-') && name.startsWith("remote-debugging-port="))
            continue;
        kept.push_back(argv[i]);
    }
    // The terminator is counted in the vector's size, so the argument count is size() - 1.
    kept.push_back(nullptr);
    return kept;
}

} // namespace CommandLine
