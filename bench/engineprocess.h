#ifndef ENGINEPROCESS_H
#define ENGINEPROCESS_H

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Before the QApplication of a program that starts the web engine itself: pages of
// its own may start the engine before any plugin window does. As root the engine's
// sandbox cannot start; for any other user it stays on.
inline void prepareEngineProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
#ifdef Q_OS_UNIX
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

#endif // ENGINEPROCESS_H
