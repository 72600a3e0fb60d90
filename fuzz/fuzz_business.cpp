// Page business events: any name and any event object, on a window with items
// waiting and on one without.
//
// Input: the event name, a newline, then the event object as JSON.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagemodel.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

const QString ChangedEvent = QLatin1String(Protocol::ChangedEvent);
const QString RemovedEvent = QLatin1String(Protocol::RemovedEvent);
const QString Title = QStringLiteral("Quick question");

// Counts the plugin's signals during one business event, so that a signal sent twice fails as
// surely as one not sent.
struct Emitted
{
    int sent = 0;
    int requested = 0;
};

// Emits one business event and checks everything that follows from it. A change sends one snapshot
// and clears the waiting items, a removal makes one request and leaves them, and any other name
// does nothing. The expected snapshot is built from the event object alone; text is only passed
// along.
void emitEvent(TamselPlugin &plugin, PluginWebView *view, const QString &name,
               const QJsonObject &event, const QString &text)
{
    PageRecorder page(view);
    const QVariant pendingBefore = view->property("EventData");
    const QString code = view->property("LessonCode").toString();
    // The waiting items come first, then the event's own: [{"id":0}] waiting and "items":[5] in
    // the event give [{"id":0},5]. A missing "items", or one that is not an array, adds nothing.
    // This is worked out before the signal, because a change clears EventData.
    QJsonArray expectedItems = pendingBefore.toJsonArray();
    for (const QJsonValue &item : event.value(QStringLiteral("items")).toArray())
        expectedItems.append(item);
    const QJsonObject expectedSnapshot{
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("lessonCode"), code}}},
        {QStringLiteral("title"), Title},
        {QStringLiteral("items"), expectedItems},
    };

    Emitted emitted;
    // Becomes null if the view is destroyed, so the checks below notice a deletion made while the
    // signal is handled.
    QPointer<PluginWebView> alive(view);
    const auto sent = QObject::connect(&plugin, &IToolPlugin::dataSended,
                                       [&](QWidget *w, const QJsonObject &snapshot) {
                                           ++emitted.sent;
                                           FUZZ_CHECK(w == view);
                                           FUZZ_CHECK(snapshot == expectedSnapshot);
                                       });
    const auto requested = QObject::connect(&plugin, &IToolPlugin::dataRequested,
                                            [&](QWidget *w, const QJsonObject &request) {
                                                ++emitted.requested;
                                                FUZZ_CHECK(w == view && alive);
                                                FUZZ_CHECK(request == QJsonObject{{QStringLiteral("type"), RemovedEvent}});
                                            });
    emit view->sig_business(name, event, text);
    // Both handlers hold references to locals of this call, so they must be gone before it returns
    // and the next one connects its own.
    QObject::disconnect(sent);
    QObject::disconnect(requested);

    // Deletion waits for the event loop.
    FUZZ_CHECK(alive);
    FUZZ_CHECK(page.calls.isEmpty());
    if (name == ChangedEvent) {
        FUZZ_CHECK(emitted.sent == 1 && emitted.requested == 0);
        FUZZ_CHECK(view->property("EventData").isNull());
    } else if (name == RemovedEvent) {
        FUZZ_CHECK(emitted.sent == 0 && emitted.requested == 1);
        FUZZ_CHECK(view->property("EventData") == pendingBefore);
    } else {
        FUZZ_CHECK(emitted.sent == 0 && emitted.requested == 0);
        FUZZ_CHECK(view->property("EventData") == pendingBefore);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzzing::bytesOf(data, size);
    // Without a newline the whole input is the name and the event is read from no bytes.
    const int newline = input.indexOf('\n');
    const QString name = QString::fromUtf8(newline < 0 ? input : input.left(newline));
    const QByteArray rest = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const QJsonObject event = Fuzzing::objectFrom(rest);
    const QString text = QString::fromUtf8(rest);

    FakeHost host;
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.m_strTitle = Title;
    plugin.init();

    PluginWebView *waiting = Fuzzing::createWindow(plugin);
    // Leaves this window with lesson code L-1 and one waiting item, so that a change has something
    // to put before its own items.
    plugin.recvData(waiting, QJsonDocument::fromJson(
        R"({"data":{"data":{"lessonCode":"L-1"}}})").object());
    plugin.recvData(waiting, QJsonDocument::fromJson(
        R"({"type":"change","data":{"items":[{"id":0}]}})").object());
    PluginWebView *idle = Fuzzing::startWindow(plugin);
    QPointer<PluginWebView> waitingAlive(waiting);
    QPointer<PluginWebView> idleAlive(idle);
    int destroyed = 0;
    // The pointer only tells that the window is gone; the count tells that it went once, although
    // removal is asked for twice.
    QObject::connect(waiting, &QObject::destroyed, [&destroyed] { ++destroyed; });

    // Twice on the same window: a second removal asks again, the window goes once.
    emitEvent(plugin, waiting, name, event, text);
    emitEvent(plugin, waiting, name, event, text);
    emitEvent(plugin, idle, name, event, text);

    // Runs the deletions that the removals left waiting; the checks on the windows' fate hold only
    // after this.
    Fuzzing::flushDeferredDeletes();
    const bool removed = name == RemovedEvent;
    FUZZ_CHECK(waitingAlive.isNull() == removed);
    FUZZ_CHECK(idleAlive.isNull() == removed);
    FUZZ_CHECK(destroyed == (removed ? 1 : 0));
    // Clears up the windows that no removal took; for the others the pointer is null and the
    // delete does nothing. It comes after the count is checked, as it would raise it.
    delete waitingAlive.data();
    delete idleAlive.data();
    return 0;
}
