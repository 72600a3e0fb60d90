#ifndef TAMSELPLUGIN_H
#define TAMSELPLUGIN_H

#include "delivery.h"
#include "itoolplugin.h"
#include "saidonce.h"
#include "windowregistry.h"

#include <QStringList>

class HostMessage;
class PluginWebView;
class WindowState;

class TamselPlugin : public IToolPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IToolPlugin_iid)
    Q_INTERFACES(IToolPlugin)

public:
    TamselPlugin();
    ~TamselPlugin() override;

    // Asks the host for a token and points the window at its portal.
    void loadPortal(QWidget *pWidget);

public slots:
    bool init() override;
    void unInit() override;
    void stop() override;
    void start() override;
    QWidget *createWidget() override;
    QJsonObject data(QWidget *pWidget) override;
    void closeWidget(QWidget *pWidget) override;
    void setLocale(const QLocale &locale) override;
    void recvData(QWidget *pWidget, const QJsonObject &objData) override;

private:
    // Operations belong to the plugin's thread; a call from another one is refused
    // with a warning, or carried over (recvData, closeWidget).
    bool isOwnThread() const;
    // True means refused: the caller has to return at once.
    bool refuseOtherThread(const char *operation) const;

    void onPageReady(PluginWebView *view, const QJsonObject &report);
    void onTeacherPageReady(PluginWebView *view, WindowState *state, const QJsonObject &report);
    void onStudentPageReady(PluginWebView *view, WindowState *state);
    void onPageBusiness(PluginWebView *view, const QString &name, const QJsonObject &eventObject);
    void receiveAdd(PluginWebView *view, WindowState *state, const QJsonObject &delivered,
                    const HostMessage &message);
    QJsonObject layout() const;

    QString m_strTeacherUrl;
    QString m_strStudentUrl;
    QString m_strTeacherPreUrl;
    QString m_strStudentPreUrl;
    QString m_strTeacherProUrl;
    QString m_strStudentProUrl;
    QStringList m_allowedOrigins;
    Delivery m_delivery;
    WindowRegistry m_windows;
    SaidOnce m_unknownEvents; // event names a page gave that are neither of the two
};

#endif // TAMSELPLUGIN_H
