#include "enginestartup.h"

#include <QDebug>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

void applyStartupRules()
{
#ifdef Q_OS_UNIX
    // Chromium's sandbox refuses to start for root; ordinary users keep it.
    if (geteuid() != 0)
        return;
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInfo().noquote() << "PluginWebView: running as root, the web engine's sandbox is off";
#endif
}

} // namespace

void prepareWebEngine()
{
    static const bool prepared = (applyStartupRules(), true);
    Q_UNUSED(prepared)
}
