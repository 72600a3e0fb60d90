#ifndef PLUGINFIXTURE_H
#define PLUGINFIXTURE_H

#include "fakehost.h"
#include "jsontext.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStringList>

#include <vector>

// A plugin wired to a fake host; the windows it makes are deleted with it.
class PluginFixture
{
public:
    PluginFixture()
    {
        plugin.m_pHost = &host;
        plugin.init();
    }
    ~PluginFixture()
    {
        for (const QPointer<QWidget> &window : windows)
            delete window.data();
    }

    PluginWebView *createWindow() { return track(plugin.createWidget()); }

    PluginWebView *startTeacher()
    {
        QSignalSpy shown(&plugin, &IToolPlugin::widgetShowed);
        plugin.start();
        return track(shown.value(0).value(0).value<QWidget *>());
    }

    // A student window whose portal was opened by an add message.
    PluginWebView *openStudent(const QJsonObject &addMessage)
    {
        PluginWebView *view = createWindow();
        plugin.recvData(view, addMessage);
        return view;
    }

    // The same, once its page has reported ready.
    PluginWebView *openReadyStudent(const QJsonObject &addMessage)
    {
        PluginWebView *view = openStudent(addMessage);
        emit view->sig_ready(QJsonObject());
        return view;
    }

    TamselPlugin plugin;
    FakeHost host;

private:
    PluginWebView *track(QWidget *window)
    {
        windows.emplace_back(window);
        return qobject_cast<PluginWebView *>(window);
    }

    std::vector<QPointer<QWidget>> windows;
};

// Page calls seen on one window, each as "name text".
class PageCalls
{
public:
    explicit PageCalls(PluginWebView *view) : m_spy(view, &PluginWebView::sig_invoked) {}

    QStringList all() const
    {
        QStringList calls;
        for (const QList<QVariant> &call : m_spy)
            calls << call.at(0).toString() + QLatin1Char(' ') + call.at(1).toString();
        return calls;
    }
    int count() const { return m_spy.count(); }

private:
    QSignalSpy m_spy;
};

// A window the fixture's plugin did not create: the host's own ("host"), or one that
// another plugin made ("other plugin"). The caller owns it.
inline PluginWebView *foreignWindow(const QString &maker, TamselPlugin &otherPlugin)
{
    if (maker == QLatin1String("host"))
        return new PluginWebView(nullptr);
    return qobject_cast<PluginWebView *>(otherPlugin.createWidget());
}

inline QString pendingText(const QObject *view)
{
    const QVariant pending = view->property("EventData");
    return pending.isNull() ? QStringLiteral("absent") : jsonText(pending.toJsonArray());
}

#endif // PLUGINFIXTURE_H
