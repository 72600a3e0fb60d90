#ifndef PLUGINWEBVIEW_H
#define PLUGINWEBVIEW_H

#include "pluginbase_global.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

class IToolHost;
class QWebEngineProfile;

// One tool window: shows the portal page, calls its functions and reports what it says.
class PLUGINBASE_EXPORT PluginWebView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url)

public:
    // The property in which the view says why its page did not load ("origin: error"),
    // while it shows its own page in its place; empty once another address loads.
    static constexpr char PageErrorProperty[] = "tamsel:pageError";

    explicit PluginWebView(QWidget *parent = nullptr);
    ~PluginWebView() override;

    // The address exactly as last given to setUrl; empty before.
    QString url() const;
    void setUrl(const QString &strUrl);
    // The browser profile the window's page lives in: storage, cookies, URL schemes.
    // Given before the first setUrl; the engine's default profile otherwise. The view
    // does not own it, and it must outlive the view.
    void setProfile(QWebEngineProfile *pProfile);

    void invokeJS(const QString &strName, const QString &strText);
    void invokeRemovedJS();
    void handleReceivedData(const QJsonObject &objData);

    IToolHost *m_pHost = nullptr;

signals:
    void sig_ready(const QJsonObject &objReport);
    void sig_business(const QString &strName, const QJsonObject &objEvent, const QString &strText);
    // Every page call, right after it was handed to the page: a call a receiver makes
    // reaches the page after this one.
    void sig_invoked(const QString &strName, const QString &strText);
    // Every host message shown to the view through handleReceivedData.
    void sig_received(const QJsonObject &objData);
    // A page call with no outcome the page wanted, sent only for those: the page had no
    // function of that name, the function threw, or the call never ran because its
    // document went first. The page's console says the same.
    void sig_callFailed(const QString &strName, const QString &strReason);
    // A report the page's tamsel object refused, or sent without what it needed (a
    // change whose "items" is no array), and why; its return value is as it was.
    void sig_reportRefused(const QString &strReason);

private:
    class Backend;
    Backend *m_pBackend = nullptr;
    QString m_strUrl;
};

#endif // PLUGINWEBVIEW_H
