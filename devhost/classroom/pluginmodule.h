#ifndef PLUGINMODULE_H
#define PLUGINMODULE_H

#include <QPluginLoader>
#include <QString>

class IToolPlugin;

// A tool plugin module, loaded the way the classroom client loads one: the metadata
// is checked before the plugin object is created, then the object is cast by interface.
class PluginModule
{
public:
    // The metadata alone: whether path names a tool plugin, before anything is created.
    bool check(const QString &path);
    bool load(const QString &path);

    IToolPlugin *plugin() const { return m_plugin; }
    QString errorString() const { return m_error; }

private:
    QPluginLoader m_loader;
    IToolPlugin *m_plugin = nullptr;
    QString m_error;
};

#endif // PLUGINMODULE_H
