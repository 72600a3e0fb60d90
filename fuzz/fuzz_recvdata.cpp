// Host messages through recvData: to widgets the plugin did not make, to a student
// window before and after its page is ready, and to a teacher window.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagemodel.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QJsonArray>
#include <QWidget>

using PageModel::Handling;

namespace {

const QString ChangedCall = QLatin1String(Protocol::ChangedCall);

QJsonObject probeChange()
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("change")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray{QStringLiteral("probe")}}}},
    };
}

// What an input leaves in the view's properties: an add is kept as the message and its
// lesson code; host items are never kept there, since "EventData" is what the page wrote.
void checkStored(PluginWebView *view, const QJsonObject &message)
{
    QString code;
    if (PageModel::handlingOf(message) == Handling::Add) {
        FUZZ_CHECK(view->property("Message").toJsonObject() == message);
        if (PageModel::lessonCodeOf(message, &code))
            FUZZ_CHECK(view->property("LessonCode").toString() == code);
    } else {
        FUZZ_CHECK(view->property("Message").isNull());
    }
    FUZZ_CHECK(view->property("EventData").isNull());
}

void studentWindow(TamselPlugin &plugin, FakeHost &host, const QJsonObject &message)
{
    const Handling handling = PageModel::handlingOf(message);
    QJsonArray items;
    const bool hasItems = handling == Handling::Change && PageModel::changeItems(message, &items);

    PluginWebView *view = Fuzzing::createWindow(plugin);
    PageRecorder page(view);

    // Before the page is ready nothing reaches it.
    host.requests.clear();
    plugin.recvData(view, message);
    FUZZ_CHECK(page.calls.isEmpty());
    FUZZ_CHECK(host.requests.size() == (handling == Handling::Add ? 1 : 0));
    checkStored(view, message);

    // Ready: the stored message, then the items that came before.
    const QList<PageCall> replay = PageModel::studentReplay(
        view->property("Message").toJsonObject(), hasItems ? items : QJsonArray());
    emit view->sig_ready(QJsonObject());
    FUZZ_CHECK(page.calls == replay);
    FUZZ_CHECK(view->property("EventData").isNull());

    // On a ready page a change goes straight through; an add reloads the page.
    page.calls.clear();
    plugin.recvData(view, message);
    if (hasItems)
        FUZZ_CHECK(page.calls == (QList<PageCall>{{ChangedCall, PageModel::itemsText(items)}}));
    else
        FUZZ_CHECK(page.calls.isEmpty());
    FUZZ_CHECK(view->property("EventData").isNull());

    // After an add the new page waits for its own ready report.
    page.calls.clear();
    plugin.recvData(view, probeChange());
    FUZZ_CHECK(page.calls.size() == (handling == Handling::Add ? 0 : 1));
    delete view;
}

void teacherWindow(TamselPlugin &plugin, FakeHost &host, const QJsonObject &message)
{
    host.reply = QJsonObject{{QStringLiteral("host"), true}};
    PluginWebView *view = Fuzzing::startWindow(plugin);
    PageRecorder page(view);

    plugin.recvData(view, message);
    FUZZ_CHECK(page.calls.isEmpty());
    checkStored(view, message);
    FUZZ_CHECK(view->url().startsWith(QLatin1String("https://teacher.tamsel.example?")));
    delete view;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonObject message = Fuzzing::objectFrom(Fuzzing::bytesOf(data, size));
    FakeHost host;
    host.reply = QJsonObject{{QStringLiteral("host"), false}};
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.init();

    // Widgets that are not the plugin's windows, and none at all, are left alone.
    QWidget stranger;
    plugin.recvData(&stranger, message);
    plugin.recvData(nullptr, message);
    FUZZ_CHECK(stranger.dynamicPropertyNames().isEmpty());
    FUZZ_CHECK(host.requests.isEmpty());

    studentWindow(plugin, host, message);
    teacherWindow(plugin, host, message);
    return 0;
}
