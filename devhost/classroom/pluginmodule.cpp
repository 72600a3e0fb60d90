/*
 * Checks that a file is a tool plugin by its metadata, then creates its object and casts it to the
 * interface, keeping a message for the step that failed.
 */
#include "classroom/pluginmodule.h"

#include "itoolplugin.h"

#include <QFileInfo>
#include <QJsonObject>

bool PluginModule::check(const QString &path)
{
    // Cleared first, so that after a failed check or load plugin() is null and not the result of
    // an earlier path.
    m_plugin = nullptr;
    const QFileInfo file(path);
    if (!file.isFile()) {
        m_error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    m_loader.setFileName(file.absoluteFilePath());

    // Reading the metadata runs no plugin code; a file without any gives an empty IID and fails
    // the comparison.
    const QString iid = m_loader.metaData().value(QStringLiteral("IID")).toString();
    if (iid != QLatin1String(IToolPlugin_iid)) {
        m_error = QStringLiteral("%1: not a tool plugin (interface \"%2\"; %3)")
                      .arg(path, iid, m_loader.errorString());
        return false;
    }
    m_error.clear();
    return true;
}

bool PluginModule::load(const QString &path)
{
    if (!check(path))
        return false;
    m_plugin = qobject_cast<IToolPlugin *>(m_loader.instance());
    if (!m_plugin) {
        m_error = QStringLiteral("%1: the plugin object could not be created or cast (%2)")
                      .arg(path, m_loader.errorString());
        return false;
    }
    m_error.clear();
    return true;
}
