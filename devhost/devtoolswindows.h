#ifndef DEVTOOLSWINDOWS_H
#define DEVTOOLSWINDOWS_H

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class QWebEngineView;
class QWidget;

// Chromium's developer tools for the tool windows, docked beside the window where the
// host has room for them, otherwise in a window of their own, and closed with the tool
// window. A second request shows the one already open.
class DevToolsWindows : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DevToolsWindows() override;

    // Places the tools beside the tool window; false when it cannot.
    using Dock = std::function<bool(QWidget *tool, QWidget *tools)>;
    void setDock(Dock dock) { m_dock = std::move(dock); }

    // False when the window has no engine page to inspect.
    bool open(QWidget *tool, const QString &title);

private:
    QHash<QObject *, QPointer<QWebEngineView>> m_open;
    Dock m_dock;
};

#endif // DEVTOOLSWINDOWS_H
