#ifndef DEVTOOLSWINDOWS_H
#define DEVTOOLSWINDOWS_H

#include <QHash>
#include <QObject>
#include <QPointer>

class QWebEngineView;
class QWidget;

// Chromium's developer tools for the tool windows, each in a window of its own that
// closes with the tool window. A second request raises the one already open.
class DevToolsWindows : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~DevToolsWindows() override;

    // False when the window has no engine page to inspect.
    bool open(QWidget *tool, const QString &title);

private:
    QHash<QObject *, QPointer<QWebEngineView>> m_open;
};

#endif // DEVTOOLSWINDOWS_H
