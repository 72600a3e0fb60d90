// The built module as a host meets it: loaded from its file, with the host's own
// copy of the interface compiled in, and nothing of the plugin's code linked.
#include "itoolhost.h"
#include "itoolplugin.h"

#include <QJsonDocument>
#include <QPluginLoader>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Answers every request with the same token and keeps the requests in order, so a test can check
// both what was asked and that nothing else was.
class RecordingHost : public IToolHost
{
public:
    void request(const QJsonObject &objRequest, QJsonObject &objResponse) override
    {
        requests.append(objRequest);
        objResponse = QJsonObject{{"token", "t"}};
    }
    QList<QJsonObject> requests;
};

} // namespace

class tst_HostLoad : public QObject
{
    Q_OBJECT

private slots:
    void exportsOnlyTheEntryPoints();
    void metadataBeforeInstance();
    void instanceCastAndDrive();

private:
    const QString m_modulePath = QStringLiteral(TAMSEL_MODULE_PATH);
};

void tst_HostLoad::exportsOnlyTheEntryPoints()
{
    QProcess nm;
    // The dynamic table is what other binaries can link to; imported symbols are left out, and the
    // posix format puts the name first on each line, where the loop below takes it from.
    nm.start(QStringLiteral("nm"), {"--dynamic", "--defined-only", "--format=posix", m_modulePath});
    QVERIFY2(nm.waitForFinished(30000), "nm did not run");
    QCOMPARE(nm.exitCode(), 0);

    QStringList names;
    const QList<QByteArray> lines = nm.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            names << QString::fromLatin1(line.split(' ').value(0));
    }
    // Sorted so that the comparison does not depend on the order nm prints in. One more exported
    // symbol makes it fail.
    names.sort();
    QCOMPARE(names, QStringList({"qt_plugin_instance", "qt_plugin_query_metadata"}));
}

void tst_HostLoad::metadataBeforeInstance()
{
    QPluginLoader loader(m_modulePath);
    // Qt reads the metadata from the file without running the module's code, so a host can check
    // the interface id first; the last check confirms that nothing was loaded.
    const QJsonObject meta = loader.metaData();
    QCOMPARE(meta.value("IID").toString(), QStringLiteral(IToolPlugin_iid));
    QCOMPARE(meta.value("className").toString(), QStringLiteral("TamselPlugin"));
    QVERIFY(!meta.contains("MetaData"));
    QVERIFY(!loader.isLoaded());
}

void tst_HostLoad::instanceCastAndDrive()
{
    QPluginLoader loader(m_modulePath);
    QObject *instance = loader.instance();
    QVERIFY2(instance, qPrintable(loader.errorString()));
    // A loader keeps one root object, so asking again must not make a second plugin.
    QCOMPARE(loader.instance(), instance);

    auto *plugin = qobject_cast<IToolPlugin *>(instance);
    QVERIFY(plugin);
    QCOMPARE(instance->metaObject()->className(), "TamselPlugin");
    QVERIFY(plugin->init());

    RecordingHost host;
    // Set before start(), which asks the host for its token: the list compared below holds that
    // one request.
    plugin->m_pHost = &host;
    plugin->m_strTitle = QStringLiteral("Quiz");

    // The host connects by its own copy of the signals, and calls through the interface.
    QSignalSpy shown(plugin, &IToolPlugin::widgetShowed);
    // The spy must exist before this call, because the count is checked right after it without
    // waiting for events.
    plugin->start();
    QCOMPARE(shown.count(), 1);
    auto *window = shown.at(0).at(0).value<QWidget *>();
    QVERIFY(window);
    QCOMPARE(host.requests, QList<QJsonObject>({QJsonObject{{"type", "getToken"}}}));
    QVERIFY(window->property("url").toString().startsWith("https://"));
    // QJsonObject keeps its keys sorted, so the compact text is stable enough to compare byte for
    // byte. The lesson code is empty as no page has reported one.
    QCOMPARE(QJsonDocument(plugin->data(window)).toJson(QJsonDocument::Compact),
             QByteArray(R"({"data":{"lessonCode":""},"items":[],"title":"Quiz"})"));

    // The operations are also reachable by name through the meta-object.
    QJsonObject snapshot;
    // The lookup goes by the method's name and the argument types as spelled here; invokeMethod()
    // returns false when nothing matches.
    QVERIFY(QMetaObject::invokeMethod(instance, "data", Q_RETURN_ARG(QJsonObject, snapshot),
                                      Q_ARG(QWidget *, window)));
    QCOMPARE(snapshot, plugin->data(window));

    // The plugin is told while the pointer is still valid; only then is the window deleted.
    plugin->closeWidget(window);
    delete window;
    plugin->unInit();
}

QTEST_MAIN(tst_HostLoad)
#include "tst_hostload.moc"
