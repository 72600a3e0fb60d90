// The three message routes: page ready reports, page business events, host deliveries.
#include "tamselplugin.h"

#include "compactjson.h"
#include "pluginwebview.h"
#include "viewstate.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>

namespace {

const QString AddedCall = QStringLiteral("onSomethingAdded");
const QString ChangedCall = QStringLiteral("onSomethingChanged");
const QString RemovedEvent = QStringLiteral("onSomethingRemoved");

QJsonArray openingList()
{
    const QJsonObject descriptor{
        {QStringLiteral("type"), QStringLiteral("temporary_question_event")},
        {QStringLiteral("version"), 1},
    };
    const QJsonObject questionEvent{
        {QStringLiteral("eventName"), QStringLiteral("ZavBusinessEvent")},
        {QStringLiteral("eventData"), descriptor},
    };
    return QJsonArray{questionEvent};
}

QString itemsText(const QJsonArray &items)
{
    return compactJson(QJsonObject{{QStringLiteral("items"), items}});
}

} // namespace

QJsonObject TamselPlugin::layout() const
{
    return QJsonObject{
        {QStringLiteral("left"), double(m_fLeft)},
        {QStringLiteral("top"), double(m_fTop)},
        {QStringLiteral("width"), double(m_fWidth)},
        {QStringLiteral("height"), double(m_fHeight)},
        {QStringLiteral("z"), int(m_nZOrder)},
        {QStringLiteral("layer"), m_strLayer},
        {QStringLiteral("minWidth"), double(m_fMinWidth)},
        {QStringLiteral("minHeight"), double(m_fMinHeight)},
        {QStringLiteral("maxWidth"), double(m_fMaxWidth)},
        {QStringLiteral("maxHeight"), double(m_fMaxHeight)},
        {QStringLiteral("visible"), true},
    };
}

void TamselPlugin::onPageReady(PluginWebView *pView, const QJsonObject &objReport)
{
    qDebug().noquote() << "json info:" << compactJson(objReport);
    if (ViewState::isHostSide(pView))
        onTeacherPageReady(pView, objReport);
    else
        onStudentPageReady(pView);
}

void TamselPlugin::onTeacherPageReady(PluginWebView *pView, const QJsonObject &objReport)
{
    const QJsonValue code = objReport.value(QStringLiteral("lessonCode"));
    if (!code.isString()) {
        qDebug().noquote() << "the method information format is wrong";
        return;
    }
    pView->setProperty(ViewState::LessonCode, code.toString());
    pView->setProperty(ViewState::EventData, openingList());

    const QJsonObject payload{
        {QStringLiteral("data"), data(pView)},
        {QStringLiteral("layout"), layout()},
    };
    const QString text = compactJson(payload);
    qDebug().noquote() << "json=" << text;

    // Receivers of started may call data(view) and must see the opening snapshot.
    const QPointer<PluginWebView> guard(pView);
    emit started(pView);
    if (!guard)
        return;
    pView->invokeJS(AddedCall, text);
    ViewState::clear(pView, ViewState::EventData);
    ViewState::setPageReady(pView, true);
}

void TamselPlugin::onStudentPageReady(PluginWebView *pView)
{
    pView->invokeJS(AddedCall, compactJson(pView->property(ViewState::Message).toJsonObject()));

    const QVariant pending = pView->property(ViewState::EventData);
    if (!pending.isNull()) {
        const QJsonArray items = pending.toJsonArray();
        if (!items.isEmpty())
            pView->invokeJS(ChangedCall, itemsText(items));
        ViewState::clear(pView, ViewState::EventData);
    }
    ViewState::setPageReady(pView, true);
}

void TamselPlugin::onPageBusiness(PluginWebView *pView, const QString &strName,
                                  const QJsonObject &objEvent)
{
    if (strName == ChangedCall) {
        ViewState::appendItems(pView, objEvent.value(QStringLiteral("items")).toArray());
        const QPointer<PluginWebView> guard(pView);
        emit dataSended(pView, data(pView));
        if (guard)
            ViewState::clear(pView, ViewState::EventData);
    } else if (strName == RemovedEvent) {
        // Receivers must leave the window alone; one that deletes it all the same
        // must not make the plugin touch freed memory.
        const QPointer<PluginWebView> guard(pView);
        emit dataRequested(pView, QJsonObject{{QStringLiteral("type"), RemovedEvent}});
        if (guard)
            pView->deleteLater();
    }
}

void TamselPlugin::recvData(QWidget *pWidget, const QJsonObject &objData)
{
    qDebug().noquote() << "json=" << compactJson(objData);

    auto *view = qobject_cast<PluginWebView *>(pWidget);
    if (!view)
        return;
    view->handleReceivedData(objData);

    const QString type = objData.value(QStringLiteral("type")).toString();
    const bool isAdd = !objData.contains(QStringLiteral("type")) || type == QLatin1String("add");
    const QJsonObject data = objData.value(QStringLiteral("data")).toObject();

    if (isAdd) {
        view->setProperty(ViewState::Message, objData);
        const QJsonValue nested = data.value(QStringLiteral("data"));
        if (nested.isObject()) {
            const QJsonValue code = nested.toObject().value(QStringLiteral("lessonCode"));
            if (code.isString())
                view->setProperty(ViewState::LessonCode, code.toString());
        }
        loadPortal(pWidget);
    } else if (type == QLatin1String("change")) {
        const QJsonValue items = data.value(QStringLiteral("items"));
        if (!items.isArray())
            return;
        if (ViewState::isPageReady(view))
            view->invokeJS(ChangedCall, itemsText(items.toArray()));
        else
            ViewState::appendItems(view, items.toArray());
    }
}
