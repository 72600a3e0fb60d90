#include "enginesetup.h"

#include "portalscheme.h"

#include <QCoreApplication>

#include <unistd.h>

void prepareEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The engine's sandbox refuses to start as root; everyone else keeps it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Inherited, it would serve every page, token and all, to anyone who can reach the
    // port, on every interface unless it names one. A program opens the port itself
    // when it is asked to.
    qunsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    PortalSchemeHandler::registerScheme();
}
