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

void TamselPlugin::onPageReady(PluginWebView *view, const QJsonObject &report)
{
    WindowState *state = WindowState::of(view);
    if (!JsonDepth::within(report)) {
        qCWarning(lcTamselPlugin) << "refused a ready report nested deeper than" << JsonDepth::Limit << "levels";
        return;
    }
    if (LogLine::enabled())
        LogLine::write("json info:", compactJson(report), state->tokens);
    if (state->closed) {
        qCInfo(lcTamselPlugin) << "ignored a ready report from a closed window";
        return;
    }
    if (state->isTeacher())
        onTeacherPageReady(view, state, report);
    else
        onStudentPageReady(view, state);
}

void TamselPlugin::onTeacherPageReady(PluginWebView *view, WindowState *state, const QJsonObject &report)
{
    const QJsonValue code = report.value(QLatin1String(Protocol::LessonCodeKey));
    if (!code.isString()) {
        LogLine::write("the method information format is wrong");
        qCWarning(lcTamselPlugin).noquote()
            << QStringLiteral("refused a teacher's ready report: \"%1\" must be a string, it is %2")
                   .arg(QLatin1String(Protocol::LessonCodeKey), jsonTypeName(code));
        return;
    }
    const QVariant earlierCode = view->property(ViewState::LessonCode);
    view->setProperty(ViewState::LessonCode, code.toString());
    view->setProperty(ViewState::EventData, openingList());

    const QJsonObject payload{
        {QLatin1String(Protocol::DataKey), data(view)},
        {QLatin1String(Protocol::LayoutKey), layout()},
    };
    const QString text = compactJson(payload);
    // A long lesson code or title could make the opening call more than a page takes.
    if (text.size() > WindowState::MaxPageText) {
        view->setProperty(ViewState::LessonCode, earlierCode);
        ViewState::clear(view, ViewState::EventData);
        qCWarning(lcTamselPlugin).noquote()
            << "refused a teacher's opening call of" << text.size() << "characters: a page takes at most"
            << WindowState::MaxPageText << "in one call";
        return;
    }
    LogLine::write("json=", text, state->tokens);

    // Receivers of started may call data(view) and must see the opening snapshot. They
    // may also deliver to this window: what they deliver waits for the opening call.
    const quint64 address = state->addresses;
    state->page = WindowState::Page::Opening;
    const EmitGuard guard(this, view);
    emit started(view);
    if (!guard.survived())
        return;
    if (state->closed || state->addresses != address) {
        // The host closed the window or gave it a new address: that document reports anew.
        ViewState::clear(view, ViewState::EventData);
        return;
    }
    m_delivery.openDocument(view, state, text);
}

void TamselPlugin::onStudentPageReady(PluginWebView *view, WindowState *state)
{
    state->page = WindowState::Page::Opening;
    m_delivery.openDocument(view, state, compactJson(view->property(ViewState::Message).toJsonObject()));
}

void TamselPlugin::onPageBusiness(PluginWebView *view, const QString &name,
                                  const QJsonObject &eventObject)
{
    if (name == QLatin1String(Protocol::ChangedEvent)) {
        // Only what the page wrote: the lesson the window was given is kept apart.
        ViewState::appendItems(view, eventObject.value(QLatin1String(Protocol::ItemsKey)).toArray());
        const EmitGuard guard(this, view);
        emit dataSended(view, data(view));
        if (guard.windowSurvived())
            ViewState::clear(view, ViewState::EventData);
    } else if (name == QLatin1String(Protocol::RemovedEvent)) {
        // The window is on its way out: nothing more goes to its page.
        WindowState::of(view)->closed = true;
        const EmitGuard guard(this, view);
        emit dataRequested(view, QJsonObject{{QLatin1String(Protocol::TypeKey),
                                               QLatin1String(Protocol::RemovedEvent)}});
        // Receivers must leave the window alone; one that deletes it all the same must
        // not make the plugin touch freed memory.
        if (guard.windowSurvived())
            view->deleteLater();
    } else {
        // Hidden before it is cut: a token at the cut is hidden whole, not left in part.
        const QString shown = LogLine::shortened(name, WindowState::of(view)->tokens, ShownNameLength);
        if (!m_unknownEvents.firstTime(shown))
            return;
        qCWarning(lcTamselPlugin).noquote()
            << LogLine::bounded(QStringLiteral("ignored a business event of unknown name \"%1\": the names are %2 and %3")
                                    .arg(shown, QLatin1String(Protocol::ChangedEvent), QLatin1String(Protocol::RemovedEvent)),
                                WindowState::of(view)->tokens);
    }
}
