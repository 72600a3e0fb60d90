// Messages the host delivers to a window: an add message opens the portal and starts
// the lesson over; a change message adds its items to the lesson.
#include "tamselplugin.h"

#include "changetext.h"
#include "compactjson.h"
#include "emitguard.h"
#include "hostmessage.h"
#include "jsondepth.h"
#include "logline.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"
#include "windowstate.h"

#include <QPointer>

namespace {

// A page receives an add message whole, and a change's items as {"items":[...]}: that is
// what must fit in the levels that a page may send, so that what one page sends another
// can receive. A change's items sit two levels down (data -> items), one deeper than in
// the page's call, so one walk of the message with one level more checks them; the rest
// of a change, which only the log shows, may be as deep as that envelope makes it.
constexpr int ChangeLevels = JsonDepth::Limit + 1;
// The levels the items themselves may take, their array counted as one.
constexpr int ItemsLevels = ChangeLevels - 2;

// A value levels deep at most, a container counted as one level of them.
bool valueWithin(const QJsonValue &value, int levels)
{
    if (value.isObject())
        return JsonDepth::within(value.toObject(), levels);
    if (value.isArray())
        return JsonDepth::within(value.toArray(), levels);
    return true;
}

// A change's message besides its items, which the writer has walked already: a host
// that passes the teacher's snapshot on sends the items beside the lesson code and title.
bool restWithin(const QJsonObject &objData, int levels)
{
    const QLatin1String dataKey(Protocol::DataKey);
    const QLatin1String itemsKey(Protocol::ItemsKey);
    for (auto member = objData.constBegin(); member != objData.constEnd(); ++member) {
        const QJsonValue value = member.value();
        if (member.key() != dataKey || !value.isObject()) {
            if (!valueWithin(value, levels - 1))
                return false;
            continue;
        }
        const QJsonObject content = value.toObject();
        for (auto inner = content.constBegin(); inner != content.constEnd(); ++inner) {
            if (inner.key() != itemsKey && !valueWithin(inner.value(), levels - 2))
                return false;
        }
    }
    return true;
}

// items: a change's items as written, null for any other message. The writer stops at a
// value nested deeper than the items may, and in the client's own envelope the items are
// all there is below two levels. A change the writer stopped at the page's limit is
// refused for its length and goes to no page: what was not written is not walked either,
// so refusing it costs no more than writing the limit's worth. Of a change in another
// envelope the rest is walked and its items are not walked again; any other message is
// walked whole.
bool nestsAsAPageTakes(const QJsonObject &objData, const HostMessage &message, const ChangeText::Text *items)
{
    if (message.kind() != HostMessage::Kind::Change)
        return JsonDepth::within(objData);
    if (items && items->tooDeep)
        return false;
    if (items && message.itemsOnly())
        return true;
    return items ? restWithin(objData, ChangeLevels) : JsonDepth::within(objData, ChangeLevels);
}

} // namespace

void TamselPlugin::recvData(QWidget *pWidget, const QJsonObject &objData)
{
    if (!isOwnThread()) {
        // Carried over to the plugin's thread, where deliveries keep their order.
        const QPointer<QWidget> window(pWidget);
        QMetaObject::invokeMethod(
            this, [this, window, objData] { recvData(window.data(), objData); }, Qt::QueuedConnection);
        return;
    }
    // The items of a change are written once, for the log line, the page and the lesson,
    // and for every window the same message goes to; the writing stops once it is past
    // what a page can take, or at a value nested deeper than a page takes.
    const HostMessage message(objData);
    const bool change = message.kind() == HostMessage::Kind::Change && message.hasItems();
    ChangeText::Text items;
    if (change)
        items = m_delivery.itemsText(pWidget, message.items(), ItemsLevels);
    // Checked before anything is logged: a much deeper message could not even be written.
    if (!nestsAsAPageTakes(objData, message, change ? &items : nullptr)) {
        qCWarning(lcTamselPlugin) << "refused a host message nested deeper than" << JsonDepth::Limit
                                  << "levels as a page receives it";
        return;
    }
    auto *view = qobject_cast<PluginWebView *>(pWidget);
    WindowState *state = m_windows.of(view);

    const QStringList secret = state ? state->tokens : QStringList();
    QString text;
    if (change) {
        // The line is written from the items' text: the whole message is never built. Of a
        // change past what a page takes, that text is a head, and so is the line's.
        if (LogLine::enabled()) {
            const CompactJson::Around around =
                message.itemsOnly() ? CompactJson::itemsOnlyEnvelope() : CompactJson::around(objData);
            if (items.complete)
                LogLine::write("json=", {around.before, {items.utf8, items.characters}, around.after}, secret);
            else
                LogLine::write("json=", {around.before, {items.utf8, items.characters}}, secret, true);
        }
    } else if (LogLine::enabled() || message.kind() == HostMessage::Kind::Add) {
        text = compactJson(objData);
        LogLine::write("json=", text, secret);
    }

    if (!view)
        return;
    if (!state) {
        qCInfo(lcTamselPlugin) << "ignored a host message for a window the plugin did not create";
        return;
    }
    if (state->closed) {
        qCInfo(lcTamselPlugin) << "ignored a host message for a closed window";
        return;
    }
    if (message.kind() == HostMessage::Kind::Empty) {
        qCWarning(lcTamselPlugin) << "ignored a host message with neither \"type\" nor \"data\"";
        return;
    }
    const EmitGuard guard(this, view);
    view->handleReceivedData(objData);
    if (!guard.survived() || state->closed)
        return;

    switch (message.kind()) {
    case HostMessage::Kind::Add:
        if (text.size() > WindowState::MaxPageText) {
            qCWarning(lcTamselPlugin).noquote()
                << "refused an add message of" << text.size() << "characters: a page takes at most"
                << WindowState::MaxPageText << "in one call";
            return;
        }
        receiveAdd(view, state, objData, message);
        break;
    case HostMessage::Kind::Change:
        if (message.hasItems())
            m_delivery.receiveChange(view, state, items.complete ? items.utf8 : QByteArray(),
                                     items.complete ? int(items.characters) : -1);
        break;
    case HostMessage::Kind::Other:
    case HostMessage::Kind::Empty:
        break;
    }
}

void TamselPlugin::receiveAdd(PluginWebView *view, WindowState *state, const QJsonObject &delivered,
                              const HostMessage &message)
{
    view->setProperty(ViewState::Message, delivered);
    if (message.hasLessonCode())
        view->setProperty(ViewState::LessonCode, message.lessonCode());
    // What waited for the page this one replaces is superseded: the client sends what
    // follows an add.
    state->startLesson();
    loadPortal(view);
}
