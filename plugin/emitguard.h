#ifndef EMITGUARD_H
#define EMITGUARD_H

#include <QObject>
#include <QPointer>

// Taken before the plugin emits to the host or calls into the page: a receiver may
// delete the window, or the plugin itself, and then neither is touched again.
class EmitGuard
{
public:
    EmitGuard(QObject *plugin, QObject *window) : m_plugin(plugin), m_window(window) {}

    bool survived() const { return m_plugin && m_window; }
    bool windowSurvived() const { return !m_window.isNull(); }

private:
    QPointer<QObject> m_plugin;
    QPointer<QObject> m_window;
};

#endif // EMITGUARD_H
