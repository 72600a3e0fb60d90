// A host that links the web engine flavour gives it to the plugin it loads, and the
// engine starts the way the user running it needs.
#include "enginetest.h"
#include "itoolplugin.h"
#include "logcapture.h"

#include <QFileInfo>
#include <QPluginLoader>

#include <link.h>
#include <unistd.h>

#include <memory>

namespace {

int collectPluginBase(dl_phdr_info *info, size_t, void *data)
{
    const QString path = QString::fromLocal8Bit(info->dlpi_name);
    if (path.endsWith(QLatin1String("/libPluginBase.so")))
        static_cast<QStringList *>(data)->append(QFileInfo(path).canonicalFilePath());
    return 0;
}

// Every libPluginBase.so mapped into this process.
QStringList loadedPluginBases()
{
    QStringList paths;
    dl_iterate_phdr(&collectPluginBase, &paths);
    return paths;
}

QStringList startupLines(const QStringList &lines)
{
    return linesStartingWith(lines, QStringLiteral("PluginWebView:"));
}

} // namespace

class tst_EngineStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedPluginMakesEngineViews();
    void sandboxIsOffForRootOnly();

private:
    std::unique_ptr<LogCapture> m_log;
    bool m_sandboxSwitchSetBefore = false;
};

void tst_EngineStartup::initTestCase()
{
    // Before any view exists: the engine's start-up is part of what is tested.
    m_log = std::make_unique<LogCapture>();
    m_sandboxSwitchSetBefore = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

void tst_EngineStartup::loadedPluginMakesEngineViews()
{
    QPluginLoader loader(QStringLiteral(TAMSEL_MODULE));
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    auto *plugin = qobject_cast<IToolPlugin *>(instance);
    QVERIFY(plugin);

    std::unique_ptr<QWidget> widget(plugin->createWidget());
    auto *view = qobject_cast<PluginWebView *>(widget.get());
    QVERIFY(view);
    QVERIFY(view->findChild<QWebEngineView *>());

    // The module's own need for libPluginBase.so was met by the library already loaded.
    const QStringList expected{QFileInfo(QStringLiteral(TAMSEL_ENGINE_LIBRARY)).canonicalFilePath()};
    QCOMPARE(loadedPluginBases(), expected);
}

void tst_EngineStartup::sandboxIsOffForRootOnly()
{
    PluginWebView first;
    PluginWebView second;

    if (geteuid() == 0) {
        const QStringList once{QStringLiteral("PluginWebView: running as root, the web engine's sandbox is off")};
        QCOMPARE(startupLines(m_log->lines), once);
        QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));
    } else {
        QCOMPARE(startupLines(m_log->lines), QStringList());
        QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), m_sandboxSwitchSetBefore);
    }
}

TAMSEL_ENGINE_TEST_MAIN(tst_EngineStartup)
#include "tst_enginestartup.moc"
