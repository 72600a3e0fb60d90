#ifndef WINDOWREGISTRY_H
#define WINDOWREGISTRY_H

#include "windowstate.h"

#include <QHash>

// The states of the windows one plugin created, by window: a delivery finds its window's
// state in one lookup, not by a search through the window's children, and the host's own
// views and other tools' are in none. A state leaves the registry as it is destroyed
// with its window, before another window can take the same address.
class WindowRegistry
{
public:
    // context: the registry's owner, which outlives none of its entries' connections.
    void add(QObject *window, WindowState *state, QObject *context)
    {
        m_states.insert(window, state);
        QObject::connect(state, &QObject::destroyed, context, [this, window] { m_states.remove(window); });
    }

    // The state of a window of this plugin's, null for any other.
    WindowState *of(const QObject *window) const { return window ? m_states.value(window) : nullptr; }

private:
    QHash<const QObject *, WindowState *> m_states;
};

#endif // WINDOWREGISTRY_H
