/*
 * Joins resource files into two script sources and registers each to run in the main frame, one in
 * the page's world and one in ChannelWorld. The files of a source run in the order they are
 * listed, inside one function.
 */
#include "pagescripts.h"

#include <QDebug>
#include <QFile>
#include <QWebEngineScriptCollection>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file adds only an empty line; the other files are still joined.
        qWarning().noquote() << "PluginWebView: missing resource" << path;
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Scripts that share one function scope, so that none of them leaves a global behind.
QString oneScope(const QStringList &paths)
{
    QString source = QStringLiteral("(function () {\n");
    // The newline keeps a file that ends in a // comment from swallowing the next file or the
    // closing bracket.
    for (const QString &path : paths)
        source += resourceText(path) + QLatin1Char('\n');
    return source + QStringLiteral("})();\n");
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
    // Being static, the sources are built on the first install and reused by later ones. The event
    // script goes into both, since the two worlds share no JavaScript globals.
    static const QString event = QStringLiteral(":/tamsel/webview/tamsel-event.js");
    static const QString pageSource = oneScope({QStringLiteral(":/tamsel/webview/tamsel-frames.js"), event,
                                                QStringLiteral(":/tamsel/webview/tamsel-page.js")});
    static const QString channelSource = oneScope({QStringLiteral(":/qtwebchannel/qwebchannel.js"), event,
                                                   QStringLiteral(":/tamsel/webview/tamsel-channel.js")});

    scripts.insert(mainFrameScript(QStringLiteral("tamsel-page"), QWebEngineScript::MainWorld,
                                   pageSource));
    scripts.insert(mainFrameScript(QStringLiteral("tamsel-channel"), ChannelWorld, channelSource));
}
