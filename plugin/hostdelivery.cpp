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
#include "viewstate.h"
#include "windowstate.h"

#include <QPointer>

namespace {

// A page receives an add message whole, and a change's items as {"items":[...]}: that is
// what must fit in the levels that a page may send, so that what one page sends another
// can receive. A change's items sit two levels down (data -> items), one deeper than in
// the page's call, so one walk of the message with one level more checks them; the rest
// of a change, which only the log shows, may be as deep as that envelope makes it.
bool nestsAsAPageTakes(const QJsonObject &objData, const HostMessage &message)
{
    if (message.kind() != HostMessage::Kind::Change)
        return JsonDepth::within(objData);
    return JsonDepth::within(objData, JsonDepth::Limit + 1);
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
    // Checked before anything is written: a much deeper message could not even be logged.
    const HostMessage message(objData);
    if (!nestsAsAPageTakes(objData, message)) {
        qCWarning(lcTamselPlugin) << "refused a host message nested deeper than" << JsonDepth::Limit
                                  << "levels as a page receives it";
        return;
    }
    auto *view = qobject_cast<PluginWebView *>(pWidget);
    WindowState *state = WindowState::madeBy(view, this);

    // The items of a change are written once, for the log line, the page and the lesson,
    // and for every window the same message goes to. Unless the log needs all of it, the
    // writing stops once it is past what a page can take.
    const bool logged = LogLine::enabled();
    const bool change = message.kind() == HostMessage::Kind::Change && message.hasItems();
    ChangeText::Text items;
    if (change)
        items = m_pChangeText->of(pWidget, message.items(), WindowState::MaxPageText - CompactJson::ItemsCallFrame, logged);
    const QString secret = state ? state->token : QString();
    QString text;
    if (change) {
        // Only the head of the line is written: the whole text is never built.
        if (logged) {
            const CompactJson::Around around = CompactJson::around(objData);
            LogLine::write("json=", {around.before, items.utf8, around.after}, secret,
                           {-1, int(items.characters), -1});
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
            receiveChange(view, state, items.whole ? items.utf8 : QByteArray(),
                          items.whole ? int(items.characters) : -1);
        break;
    case HostMessage::Kind::Other:
    case HostMessage::Kind::Empty:
        break;
    }
}

void TamselPlugin::receiveAdd(PluginWebView *pView, WindowState *pState, const QJsonObject &objData,
                              const HostMessage &message)
{
    pView->setProperty(ViewState::Message, objData);
    if (message.hasLessonCode())
        pView->setProperty(ViewState::LessonCode, message.lessonCode());
    // What waited for the page this one replaces is superseded: the client sends what
    // follows an add.
    pState->startLesson();
    loadPortal(pView);
}
