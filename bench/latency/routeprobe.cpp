/*
 * Times changes between a teacher and a student view that the plugin itself creates, with this
 * code standing in for the host. Each dataSended from one view is wrapped as a change message and
 * given to the other through recvData, and the teacher's direction is timed in C++. The teacher
 * page starts once both views are ready, and its latencyResults event brings the page-side times
 * and ends the loop.
 */
#include "routeprobe.h"

#include "latencypage.h"
#include "samples.h"

#include "itoolplugin.h"
#include "pluginwebview.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

QJsonObject changeMessage(const QJsonObject &data)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                       {QStringLiteral("data"), data}};
}

} // namespace

RouteProbe::RouteProbe(IToolPlugin *plugin)
    : m_plugin(plugin)
{
}

bool RouteProbe::run(int warmup, int events, int timeoutMs)
{
    // Without a host channel the plugin opens no portal of its own: the pages are ours.
    m_plugin->m_pHost = nullptr;

    std::unique_ptr<PluginWebView> teacher;
    // The teacher's view arrives through widgetShowed while start() runs, and the unique_ptr takes
    // ownership of it. The connection is cut straight afterwards because it holds a reference to a
    // local, and so that no later widgetShowed can replace the teacher.
    const QMetaObject::Connection shown = QObject::connect(
        m_plugin, &IToolPlugin::widgetShowed,
        [&teacher](QWidget *pWidget) { teacher.reset(qobject_cast<PluginWebView *>(pWidget)); });
    m_plugin->start();
    QObject::disconnect(shown);
    std::unique_ptr<PluginWebView> student(qobject_cast<PluginWebView *>(m_plugin->createWidget()));
    if (!teacher || !student)
        return false;

    // The host's part: what one window sends reaches the other as a change message.
    delivery.clear();
    // The teacher view is the context object, so this connection ends with it. The plugin outlives
    // the run and is used again in the next round, when the locals captured here are gone.
    QObject::connect(m_plugin, &IToolPlugin::dataSended, teacher.get(),
                     [&](QWidget *pWidget, const QJsonObject &objData) {
                         // A change from any view but the teacher goes to the teacher untimed, so
                         // delivery holds only the teacher-to-student direction.
                         if (pWidget != teacher.get()) {
                             m_plugin->recvData(teacher.get(), changeMessage(objData));
                             return;
                         }
                         QElapsedTimer timer;
                         timer.start();
                         m_plugin->recvData(student.get(), changeMessage(objData));
                         delivery.push_back(double(timer.nsecsElapsed()) / 1e6);
                     });

    // Both pages ready: the teacher page is told to begin, after the handling is over.
    int readyPages = 0;
    const auto pageReady = [&] {
        // Acts on exactly the second report, so a further sig_ready from either view does not
        // start the events again.
        if (++readyPages != 2)
            return;
        QTimer::singleShot(0, teacher.get(), [&] {
            const QJsonObject go{{QStringLiteral("go"), true}};
            m_plugin->recvData(teacher.get(),
                               changeMessage({{QStringLiteral("items"), QJsonArray{go}}}));
        });
    };
    QObject::connect(teacher.get(), &PluginWebView::sig_ready, teacher.get(), pageReady);
    QObject::connect(student.get(), &PluginWebView::sig_ready, student.get(), pageReady);

    QEventLoop loop;
    QObject::connect(teacher.get(), &PluginWebView::sig_business, &loop,
                     [&](const QString &strName, const QJsonObject &objEvent, const QString &) {
                         // Other business events of the teacher page pass through this signal too;
                         // only the results may end the loop.
                         if (strName != QLatin1String("latencyResults"))
                             return;
                         oneWay = samplesFrom(objEvent.value(QStringLiteral("oneWay")).toArray());
                         roundTrip = samplesFrom(objEvent.value(QStringLiteral("roundTrip")).toArray());
                         clockStep = objEvent.value(QStringLiteral("clockStep")).toDouble();
                         loop.quit();
                     });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);

    for (PluginWebView *view : {teacher.get(), student.get()}) {
        view->resize(320, 240);
        view->show();
    }
    teacher->setUrl(latencyPage(QStringLiteral("teacher.html"), warmup, events).toString());
    student->setUrl(latencyPage(QStringLiteral("student.html"), warmup, events).toString());
    loop.exec();

    // Drops the untimed events' deliveries, which come first as the vector is in sending order.
    // With 500 warmup and 300 deliveries the min erases 300, not past the end.
    delivery.erase(delivery.begin(), delivery.begin() + std::min(size_t(warmup), delivery.size()));
    return int(oneWay.size()) == events && int(roundTrip.size()) == events;
}
