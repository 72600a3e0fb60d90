#ifndef ENGINETEST_H
#define ENGINETEST_H

#include "pluginwebview.h"

#include <QApplication>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

// Runs a script in the page's own world, as the portal's code would; false when the
// view has no engine inside.
[[nodiscard]] inline bool runInPage(PluginWebView &view, const QString &script)
{
    auto *webView = view.findChild<QWebEngineView *>();
    if (!webView)
        return false;
    webView->page()->runJavaScript(script);
    return true;
}

// The JSON text of a JavaScript expression in the page's own world; empty without an answer.
inline QString pageJson(PluginWebView &view, const QString &expression)
{
    auto *webView = view.findChild<QWebEngineView *>();
    if (!webView)
        return QString();
    auto answer = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    webView->page()->runJavaScript(QStringLiteral("JSON.stringify(%1)").arg(expression),
                                   [answer, done](const QVariant &result) {
                                       *answer = result.toString();
                                       *done = true;
                                   });
    if (!QTest::qWaitFor([done] { return *done; }, 10000))
        return QString();
    return *answer;
}

// The log lines that begin with prefix, in order.
inline QStringList linesStartingWith(const QStringList &lines, const QString &prefix)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

inline QUrl shownUrl(PluginWebView &view)
{
    auto *webView = view.findChild<QWebEngineView *>();
    return webView ? webView->url() : QUrl();
}

// QtWebEngine needs shared OpenGL contexts before the application object exists.
#define TAMSEL_ENGINE_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                          \
    {                                                                         \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);           \
        QApplication app(argc, argv);                                         \
        QStandardPaths::setTestModeEnabled(true);                             \
        TestObject test;                                                      \
        QTEST_SET_MAIN_SOURCE_PATH                                            \
        return QTest::qExec(&test, argc, argv);                               \
    }

#endif // ENGINETEST_H
