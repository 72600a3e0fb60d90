#ifndef PLUGINHOST_H
#define PLUGINHOST_H

#include "classroom/hostsettings.h"
#include "classroom/tokenservice.h"
#include "itoolplugin.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <functional>

class TrafficLog;

// The classroom client's side of the host contract: it fills the members a host sets,
// makes each call into the plugin as a host does, with the caller's token at hand, and
// records every crossing of the plugin's boundaries in the traffic.
class PluginHost : public QObject
{
    Q_OBJECT

public:
    using Caller = TokenService::Caller;
    // How the traffic names a window.
    using Namer = std::function<QString(const QWidget *window)>;

    PluginHost(const HostSettings &settings, TrafficLog *traffic, QObject *parent = nullptr);
    ~PluginHost() override;

    void setNamer(Namer namer) { m_namer = std::move(namer); }
    // Fills the members a host sets, makes this the plugin's host channel and calls init.
    bool attach(IToolPlugin *plugin);
    IToolPlugin *plugin() const { return m_plugin; }
    // The plugin's host request channel.
    IToolHost *hostChannel() { return &m_tokens; }
    TrafficLog *traffic() const { return m_traffic; }

    // The calls a host makes; each does nothing without a plugin.
    void start();
    QWidget *createWidget(const Caller &caller, const QString &name);
    QJsonObject data(const Caller &caller, const QString &name, QWidget *window);
    void recvData(const Caller &caller, const QString &name, QWidget *window, const QJsonObject &message,
                  const QString &detail);
    void closeWidget(const Caller &caller, const QString &name, QWidget *window);

    // Records what the window's page is called with and what it reports.
    void watchPage(QWidget *window);

    // One turn of the traffic: its rows settle once the outermost turn ends.
    void turn(const std::function<void()> &work);
    // Whether a host call, a plugin signal or a turn is in progress.
    bool isInTurn() const { return m_depth > 0; }

signals:
    // The plugin shows a window; teacherCall says whether it did so inside the teacher's
    // host call. Sent before the crossing is recorded, so that the record can name it.
    void windowShowing(QWidget *window, bool teacherCall);
    void windowShown(QWidget *window);
    void started(QWidget *window);
    void dataSent(QWidget *window, const QJsonObject &snapshot);
    void dataRequested(QWidget *window, const QJsonObject &request);

private:
    // A call into the plugin as the host makes it, in the traffic, with the caller's token.
    void hostCall(const Caller &caller, const QString &window, const QString &name,
                  const QString &detail, const std::function<void()> &call);
    void connectPlugin();
    QString nameOf(const QWidget *window) const;

    HostSettings m_settings;
    TrafficLog *m_traffic;
    TokenService m_tokens;
    QPointer<IToolPlugin> m_plugin;
    Namer m_namer;
    int m_depth = 0;
};

#endif // PLUGINHOST_H
