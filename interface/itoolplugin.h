#ifndef ITOOLPLUGIN_H
#define ITOOLPLUGIN_H

#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QWidget>

#include <cstdint>

class IToolHost;

// Shared with the host, which compiles its own copy: the data members are read and
// written by their place, so their order, widths and initial values must not change.
// The unnamed host-defined members are kept only for their place.
class IToolPlugin : public QObject
{
    Q_OBJECT

public:
    IToolPlugin() : QObject(nullptr) {}
    ~IToolPlugin() override = default;

    virtual bool init() = 0;
    virtual void unInit() = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual QWidget *createWidget() = 0;
    virtual QJsonObject data(QWidget *pWidget) = 0;
    virtual void closeWidget(QWidget *pWidget) = 0;
    virtual void setLocale(const QLocale &locale) = 0;
    virtual void recvData(QWidget *pWidget, const QJsonObject &objData) = 0;

signals:
    void stoped();
    void started(QWidget *pWidget);
    void actived(QWidget *pWidget);
    void widgetShowed(QWidget *pWidget);
    void tipsShowed(const QString &strTips);
    void widgetVisibled(QWidget *pWidget, bool visiable);
    void dataSended(QWidget *pWidget, const QJsonObject &objData);
    void dataRequested(QWidget *pWidget, const QJsonObject &objData);

public:
    std::int32_t m_nHostReserved1 = 1;
    std::uint8_t m_arrHostReserved2[4] = {};
    float m_fLeft = 0;
    float m_fTop = 0;
    std::int32_t m_nZOrder = 0;
    std::uint8_t m_arrHostReserved6[4] = {};
    float m_fWidth = 0;
    float m_fHeight = 0;
    float m_fMinWidth = 0;
    float m_fMinHeight = 0;
    float m_fMaxWidth = 0;
    float m_fMaxHeight = 0;
    std::uint8_t m_arrHostReserved13[3] = {};
    bool m_bStarted = false;
    std::uint8_t m_arrHostReserved15[6] = {};
    QString m_strLayer;
    std::uint8_t m_arrHostReserved17[3] = {};
    QString m_strHostReserved18;
    QString m_strHostReserved19;
    QString m_strTitle;
    QString m_strHostReserved21;
    QString m_strHostReserved22;
    IToolHost *m_pHost = nullptr;
};

#define IToolPlugin_iid "ZKQuorvia_IToolPlugin_IID"
Q_DECLARE_INTERFACE(IToolPlugin, IToolPlugin_iid)

#endif // ITOOLPLUGIN_H
