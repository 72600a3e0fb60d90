// Loads a tool plugin module the way a host does and tells what it offers.
#include "itoolplugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QMetaMethod>
#include <QPluginLoader>
#include <QTextStream>

namespace {

// One buffered stream for main and listMethods, so that their lines keep their order.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

int fail(const QString &message)
{
    QTextStream(stderr) << "tamsel-inspect: " << message << '\n';
    return 1;
}

// Counts from methodOffset(), so only methods the given class itself declares are listed, not
// those it inherits, such as QObject's deleteLater().
void listMethods(const char *heading, const QMetaObject *meta, QMetaMethod::MethodType type)
{
    QStringList lines;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == type)
            lines << QString::fromLatin1(method.typeName()) + QLatin1Char(' ')
                         + QString::fromLatin1(method.methodSignature());
    }
    out() << heading << " (" << lines.size() << "):\n";
    for (const QString &line : lines)
        out() << "  " << line << '\n';
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return fail(QStringLiteral("usage: tamsel-inspect <plugin module>"));

    // An absolute path keeps QPluginLoader to this very file instead of searching the plugin
    // directories for the name.
    const QString path = QFileInfo(args.at(1)).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("%1: no such file").arg(path));

    // Like a host: the metadata first, without creating the plugin object.
    QPluginLoader loader(path);
    const QJsonObject meta = loader.metaData();
    if (meta.isEmpty())
        return fail(QStringLiteral("%1: not a Qt plugin (%2)").arg(path, loader.errorString()));
    const QString iid = meta.value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(IToolPlugin_iid))
        return fail(QStringLiteral("%1: a Qt plugin, but for interface \"%2\", not \"%3\"")
                        .arg(path, iid, QLatin1String(IToolPlugin_iid)));

    // Qt packs its version as one byte each for major, minor and patch: 0x050f00 prints as 5.15.
    out() << "file: " << path << '\n'
          << "interface: " << iid << '\n'
          << "class: " << meta.value(QStringLiteral("className")).toString() << '\n'
          << "built with Qt: " << (meta.value(QStringLiteral("version")).toInt() >> 16) << '.'
          << ((meta.value(QStringLiteral("version")).toInt() >> 8) & 0xff) << '\n';

    QObject *instance = loader.instance();
    if (!instance)
        return fail(QStringLiteral("%1: the plugin object could not be created (%2)")
                        .arg(path, loader.errorString()));
    // The IID in the metadata is only what the module says of itself; the cast asks the object.
    auto *plugin = qobject_cast<IToolPlugin *>(instance);
    if (!plugin)
        return fail(QStringLiteral("%1: the plugin object does not cast to IToolPlugin").arg(path));

    // Operations are read from the plugin's own class and signals from the interface, as
    // listMethods does not look into base classes.
    listMethods("operations", instance->metaObject(), QMetaMethod::Slot);
    listMethods("signals", &IToolPlugin::staticMetaObject, QMetaMethod::Signal);
    out() << "init: " << (plugin->init() ? "true" : "false") << '\n';
    // Written out before unInit(), so that a crash there does not lose the report.
    out().flush();
    plugin->unInit();
    // A false from init() shows in the text only; exit code 1 is kept for wrong usage and modules
    // that cannot be inspected.
    return 0;
}
