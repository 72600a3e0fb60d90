#include "delivery.h"

#include "compactjson.h"
#include "emitguard.h"
#include "logline.h"
#include "pluginwebview.h"
#include "tamselprotocol.h"
#include "viewstate.h"
#include "windowstate.h"

namespace {

const QString AddedCall = QLatin1String(Protocol::AddedCall);
const QString ChangedCall = QLatin1String(Protocol::ChangedCall);

} // namespace

Delivery::Delivery(QObject *plugin)
    : m_changeText(new ChangeText(plugin))
{
}

ChangeText::Text Delivery::itemsText(const QObject *window, const QJsonArray &items, int mostLevels)
{
    return m_changeText->of(window, items, WindowState::MaxPageText - CompactJson::ItemsCallFrame, mostLevels);
}

// The items the document has not been given yet. A call may make the host deliver more,
// or re-open the portal, or close or delete the window: the loop sees each at once.
void Delivery::catchUp(PluginWebView *view, WindowState *state)
{
    if (state->flushing)
        return;
    state->flushing = true;
    const EmitGuard guard(nullptr, view);
    const quint64 address = state->addresses;
    while (state->page == WindowState::Page::Ready && !state->closed && state->addresses == address
           && !state->allSent()) {
        view->invokeJS(ChangedCall, state->takeUnsent());
        if (!guard.windowSurvived())
            return;
    }
    state->flushing = false;
}

void Delivery::openDocument(PluginWebView *view, WindowState *state, const QString &opening)
{
    // The window's survival alone counts here: nothing below touches the plugin.
    const EmitGuard guard(nullptr, view);
    const quint64 address = state->addresses;
    view->invokeJS(AddedCall, opening);
    if (!guard.windowSurvived())
        return;
    // The teacher's opening list was there for the opening call alone.
    ViewState::clear(view, ViewState::EventData);
    if (state->closed || state->addresses != address)
        return;
    state->page = WindowState::Page::Ready;
    state->documentStarted();
    catchUp(view, state);
}

void Delivery::receiveChange(PluginWebView *view, WindowState *state, const QByteArray &itemsText, int characters)
{
    if (characters < 0) {
        qCWarning(lcTamselPlugin).noquote()
            << "refused a change of more than" << WindowState::MaxPageText
            << "characters: a page takes at most" << WindowState::MaxPageText << "in one call";
        return;
    }
    if (characters + CompactJson::ItemsCallFrame > WindowState::MaxPageText) {
        qCWarning(lcTamselPlugin).noquote()
            << "refused a change of" << characters + CompactJson::ItemsCallFrame
            << "characters: a page takes at most" << WindowState::MaxPageText << "in one call";
        return;
    }
    // Straight to a page that has everything else; otherwise the catch-up takes it along.
    const bool direct = state->page == WindowState::Page::Ready && !state->flushing && state->allSent();
    state->addItems(itemsText, characters);
    if (!direct) {
        catchUp(view, state);
        return;
    }
    state->markAllSent();
    view->invokeJS(ChangedCall, CompactJson::itemsCall(itemsText));
}
