// What the page reports: its ready report, and its business events.
#include "tamselplugin.h"

#include "compactjson.h"
#include "emitguard.h"
#include "jsondepth.h"
#include "logline.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"
#include "windowstate.h"

#include <QJsonArray>

namespace {

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("missing");
    }
}

// A page's event name goes into a line: only so much of it.
constexpr int ShownNameLength = 64;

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
    WindowState *state = WindowState::of(pView);
    if (!JsonDepth::within(objReport)) {
        qCWarning(lcTamselPlugin) << "refused a ready report nested deeper than" << JsonDepth::Limit << "levels";
        return;
    }
    if (LogLine::enabled())
        LogLine::write("json info:", compactJson(objReport), state->tokens);
    if (state->closed) {
        qCInfo(lcTamselPlugin) << "ignored a ready report from a closed window";
        return;
    }
    if (state->isTeacher())
        onTeacherPageReady(pView, state, objReport);
    else
        onStudentPageReady(pView, state);
}

void TamselPlugin::onTeacherPageReady(PluginWebView *pView, WindowState *pState, const QJsonObject &objReport)
{
    const QJsonValue code = objReport.value(QLatin1String(Protocol::LessonCodeKey));
    if (!code.isString()) {
        LogLine::write("the method information format is wrong");
        qCWarning(lcTamselPlugin).noquote()
            << QStringLiteral("refused a teacher's ready report: \"%1\" must be a string, it is %2")
                   .arg(QLatin1String(Protocol::LessonCodeKey), jsonTypeName(code));
        return;
    }
    const QVariant earlierCode = pView->property(ViewState::LessonCode);
    pView->setProperty(ViewState::LessonCode, code.toString());
    pView->setProperty(ViewState::EventData, openingList());

    const QJsonObject payload{
        {QLatin1String(Protocol::DataKey), data(pView)},
        {QLatin1String(Protocol::LayoutKey), layout()},
    };
    const QString text = compactJson(payload);
    // A long lesson code or title could make the opening call more than a page takes.
    if (text.size() > WindowState::MaxPageText) {
        pView->setProperty(ViewState::LessonCode, earlierCode);
        ViewState::clear(pView, ViewState::EventData);
        qCWarning(lcTamselPlugin).noquote()
            << "refused a teacher's opening call of" << text.size() << "characters: a page takes at most"
            << WindowState::MaxPageText << "in one call";
        return;
    }
    LogLine::write("json=", text, pState->tokens);

    // Receivers of started may call data(view) and must see the opening snapshot. They
    // may also deliver to this window: what they deliver waits for the opening call.
    const quint64 address = pState->addresses;
    pState->page = WindowState::Page::Opening;
    const EmitGuard guard(this, pView);
    emit started(pView);
    if (!guard.survived())
        return;
    if (pState->closed || pState->addresses != address) {
        // The host closed the window or gave it a new address: that document reports anew.
        ViewState::clear(pView, ViewState::EventData);
        return;
    }
    m_delivery.openDocument(pView, pState, text);
}

void TamselPlugin::onStudentPageReady(PluginWebView *pView, WindowState *pState)
{
    pState->page = WindowState::Page::Opening;
    m_delivery.openDocument(pView, pState, compactJson(pView->property(ViewState::Message).toJsonObject()));
}

void TamselPlugin::onPageBusiness(PluginWebView *pView, const QString &strName,
                                  const QJsonObject &objEvent)
{
    if (strName == QLatin1String(Protocol::ChangedEvent)) {
        // Only what the page wrote: the lesson the window was given is kept apart.
        ViewState::appendItems(pView, objEvent.value(QLatin1String(Protocol::ItemsKey)).toArray());
        const EmitGuard guard(this, pView);
        emit dataSended(pView, data(pView));
        if (guard.windowSurvived())
            ViewState::clear(pView, ViewState::EventData);
    } else if (strName == QLatin1String(Protocol::RemovedEvent)) {
        // The window is on its way out: nothing more goes to its page.
        WindowState::of(pView)->closed = true;
        const EmitGuard guard(this, pView);
        emit dataRequested(pView, QJsonObject{{QLatin1String(Protocol::TypeKey),
                                               QLatin1String(Protocol::RemovedEvent)}});
        // Receivers must leave the window alone; one that deletes it all the same must
        // not make the plugin touch freed memory.
        if (guard.windowSurvived())
            pView->deleteLater();
    } else {
        // Hidden before it is cut: a token at the cut is hidden whole, not left in part.
        const QString shown = LogLine::shortened(strName, WindowState::of(pView)->tokens, ShownNameLength);
        if (!m_unknownEvents.firstTime(shown))
            return;
        qCWarning(lcTamselPlugin).noquote()
            << LogLine::bounded(QStringLiteral("ignored a business event of unknown name \"%1\": the names are %2 and %3")
                                    .arg(shown, QLatin1String(Protocol::ChangedEvent), QLatin1String(Protocol::RemovedEvent)),
                                WindowState::of(pView)->tokens);
    }
}
