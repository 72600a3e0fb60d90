#include "pagescripts.h"

#include <QDebug>
#include <QFile>
#include <QWebEngineScriptCollection>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "PluginWebView: missing resource" << path;
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

QWebEngineScript mainFrameScript(const QString &name, quint32 world, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Frames of the portal reach `tamsel` through window.top; other frames not at all.
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    return script;
}

} // namespace

void PageScripts::install(QWebEngineScriptCollection &scripts)
{
    static const QString pageSource = resourceText(QStringLiteral(":/tamsel/webview/tamsel-page.js"));
    // qwebchannel.js and our client share one function scope: neither leaves a global behind.
    static const QString channelSource = QStringLiteral("(function () {\n")
        + resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QLatin1Char('\n')
        + resourceText(QStringLiteral(":/tamsel/webview/tamsel-channel.js"))
        + QStringLiteral("\n})();\n");

    scripts.insert(mainFrameScript(QStringLiteral("tamsel-page"), QWebEngineScript::MainWorld,
                                   pageSource));
    scripts.insert(mainFrameScript(QStringLiteral("tamsel-channel"), ChannelWorld, channelSource));
}
