// The delivery model: every document of the portal that reports ready in a window is
// given the opening call, then every item of the window's lesson in one call, then each
// later change as it comes. Documents that have not reported ready are given nothing
// (the engine view drops calls that reach them), so a document that reloads itself
// misses nothing and gets nothing twice.
#include "tamselplugin.h"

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

// The items the document has not been given yet. A call may make the host deliver more,
// or re-open the portal, or close or delete the window: the loop sees each at once.
void catchUp(PluginWebView *view, WindowState *state)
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

} // namespace

void TamselPlugin::openDocument(PluginWebView *pView, WindowState *pState, const QString &strOpening)
{
    const EmitGuard guard(this, pView);
    const quint64 address = pState->addresses;
    pView->invokeJS(AddedCall, strOpening);
    if (!guard.windowSurvived())
        return;
    // The teacher's opening list was there for the opening call alone.
    ViewState::clear(pView, ViewState::EventData);
    if (pState->closed || pState->addresses != address)
        return;
    pState->page = WindowState::Page::Ready;
    pState->documentStarted();
    catchUp(pView, pState);
}

void TamselPlugin::receiveChange(PluginWebView *pView, WindowState *pState, const QByteArray &itemsText,
                                 int characters)
{
    // characters < 0: the text was not written to its end, being longer than a page takes.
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
    const bool direct = pState->page == WindowState::Page::Ready && !pState->flushing && pState->allSent();
    pState->addItems(itemsText, characters);
    if (!direct) {
        catchUp(pView, pState);
        return;
    }
    pState->markAllSent();
    pView->invokeJS(ChangedCall, CompactJson::itemsCall(itemsText));
}
