#include "pagescripts.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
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

const QString EventScript = QStringLiteral(":/tamsel/webview/tamsel-event.js");
const QString DocumentScript = QStringLiteral(":/tamsel/webview/tamsel-document.js");

const QString &pageSource()
{
    static const QString source = oneScope({QStringLiteral(":/tamsel/webview/tamsel-frames.js"), EventScript,
                                            QStringLiteral(":/tamsel/webview/tamsel-page.js")});
    return source;
}

} // namespace

QString PageScripts::browserSource(const QString &socketAddress)
{
    static const QString socketSource = oneScope({EventScript, DocumentScript, QStringLiteral(":/tamsel/webview/tamsel-socket.js")});
    // The address is ours, not the page's: written as JSON, it stays a string. It goes
    // into the socket client's own function, as its first line.
    const QString address = QString::fromUtf8(QJsonDocument(QJsonArray{socketAddress}).toJson(QJsonDocument::Compact));
    QString source = socketSource;
    source.insert(source.indexOf(QLatin1Char('\n')) + 1, QStringLiteral("var socketAddress = %1[0];\n").arg(address));
    return pageSource() + source;
}

void PageScripts::install(QWebEngineScriptCollection &scripts)
{
    static const QString &event = EventScript;
    static const QString channelSource = oneScope({QStringLiteral(":/qtwebchannel/qwebchannel.js"), event, DocumentScript,
                                                   QStringLiteral(":/tamsel/webview/tamsel-channel.js")});

    scripts.insert(mainFrameScript(QStringLiteral("tamsel-page"), QWebEngineScript::MainWorld,
                                   pageSource()));
    scripts.insert(mainFrameScript(QStringLiteral("tamsel-channel"), ChannelWorld, channelSource));
}
