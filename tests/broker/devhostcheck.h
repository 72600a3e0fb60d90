#ifndef DEVHOSTCHECK_H
#define DEVHOSTCHECK_H

#include "peerprocess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// The dev host run as a user would start it, until it stops by itself: its settings file,
// its options, and the broker's password in its environment or none. The event loop turns
// meanwhile, for a server of the test's own.
struct DevHostCheck
{
    bool finished = false;
    int status = -1;
    QString errors;
    QString output;
};

inline DevHostCheck runDevHost(const QByteArray &settings, const QStringList &arguments, const QString &password,
                               int msecs)
{
    DevHostCheck check;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("classroom.json")));
    if (!file.open(QIODevice::WriteOnly))
        return check;
    file.write(settings);
    file.close();
    QProcessEnvironment environment = offscreenEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.remove(QStringLiteral("TAMSEL_BROKER_USER"));
    environment.remove(QStringLiteral("TAMSEL_BROKER_PASSWORD"));
    if (!password.isEmpty())
        environment.insert(QStringLiteral("TAMSEL_BROKER_PASSWORD"), password);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TAMSEL_DEVHOST_PATH), QStringList{QStringLiteral("--settings"), file.fileName()} + arguments);
    check.finished = process.waitForStarted()
                     && waitUntil([&process] { return process.state() == QProcess::NotRunning; }, msecs)
                     && process.exitStatus() == QProcess::NormalExit;
    if (!check.finished) {
        process.kill();
        process.waitForFinished();
    }
    check.status = process.exitCode();
    check.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    check.output = QString::fromUtf8(process.readAllStandardOutput());
    return check;
}

#endif // DEVHOSTCHECK_H
