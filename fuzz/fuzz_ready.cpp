// Page ready reports on teacher and student windows, with the host's window geometry
// taken from the input as well.
//
// Input: one flag byte, then (flag Geometry) nine 4-byte values for the geometry
// members, then the report as JSON.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagemodel.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <cstring>

namespace {

// Bits of the first input byte, free to combine: 0x05 is a teacher's window with pending items.
// The higher bits are ignored.
enum Flag : std::uint8_t {
    TeacherSide = 0x01,
    StoredMessage = 0x02,
    PendingItems = 0x04,
    Geometry = 0x08,
};

const QString AddedCall = QLatin1String(Protocol::AddedCall);
const QString Title = QStringLiteral("Quick question");

// The layout members in the order the input fills them.
struct GeometryMember
{
    const char *key;
    float IToolPlugin::*member;
};
const GeometryMember FloatMembers[] = {
    {"left", &IToolPlugin::m_fLeft},         {"top", &IToolPlugin::m_fTop},
    {"width", &IToolPlugin::m_fWidth},       {"height", &IToolPlugin::m_fHeight},
    {"minWidth", &IToolPlugin::m_fMinWidth}, {"minHeight", &IToolPlugin::m_fMinHeight},
    {"maxWidth", &IToolPlugin::m_fMaxWidth}, {"maxHeight", &IToolPlugin::m_fMaxHeight},
};

// Fills the layout members from the head of the input and returns what is left for the report.
// Input shorter than the 36 bytes needed is returned whole, and the members keep their values.
QByteArray takeGeometry(TamselPlugin &plugin, QByteArray input)
{
    constexpr int Size = 9 * 4;
    if (input.size() < Size)
        return input;
    const char *bytes = input.constData();
    for (const GeometryMember &m : FloatMembers) {
        // Copies raw bits, so a member can become infinite or not a number; carries() expects null
        // in the page's layout for those.
        std::memcpy(&(plugin.*m.member), bytes, 4);
        bytes += 4;
    }
    // The eight floats took bytes 0 to 31; the stacking order is read from bytes 32 to 35.
    std::memcpy(&plugin.m_nZOrder, bytes, 4);
    return input.mid(Size);
}

// A float reaches the page widened to a double; JSON has no form for the others.
// Compared as numbers: Qt reads an integral value back as an integer.
bool carries(const QJsonValue &value, float member)
{
    if (!std::isfinite(member))
        return value.isNull();
    return value.isDouble() && value.toDouble() == double(member);
}

void checkLayout(const TamselPlugin &plugin, const QJsonObject &layout)
{
    // Eight float members, then z, layer and visible make 11, so a key added to the layout must be
    // added here too.
    FUZZ_CHECK(layout.size() == 11);
    for (const GeometryMember &m : FloatMembers)
        FUZZ_CHECK(carries(layout.value(QLatin1String(m.key)), plugin.*m.member));
    FUZZ_CHECK(layout.value(QStringLiteral("z")) == QJsonValue(int(plugin.m_nZOrder)));
    FUZZ_CHECK(layout.value(QStringLiteral("layer")) == QJsonValue(plugin.m_strLayer));
    FUZZ_CHECK(layout.value(QStringLiteral("visible")) == QJsonValue(true));
}

// Sends one ready report to a teacher's window and checks the answer. Only a lesson code that is a
// string, the empty one included, starts the window; anything else must leave the page and the
// window's properties as they were. The lesson argument holds the items that reached the window
// beforehand.
void teacherReport(TamselPlugin &plugin, PluginWebView *view, PageRecorder &page,
                   const QJsonObject &report, const QJsonArray &lesson)
{
    const QJsonValue code = report.value(QLatin1String(Protocol::LessonCodeKey));
    // Both are taken before the signal, to compare with when the report is refused.
    const QVariant codeBefore = view->property("LessonCode");
    const QVariant writtenBefore = view->property("EventData");

    int started = 0;
    const auto connection = QObject::connect(&plugin, &IToolPlugin::started, [&](QWidget *w) {
        ++started;
        FUZZ_CHECK(w == view);
        // Receivers see the snapshot the page is about to receive.
        FUZZ_CHECK(plugin.data(view) == PageModel::openingSnapshot(code.toString(), Title));
        // The started signal must come before the first call to the page.
        FUZZ_CHECK(page.calls.isEmpty());
    });
    emit view->sig_ready(report);
    QObject::disconnect(connection);

    if (!code.isString()) {
        FUZZ_CHECK(started == 0);
        FUZZ_CHECK(page.calls.isEmpty());
        FUZZ_CHECK(view->property("LessonCode") == codeBefore);
        FUZZ_CHECK(view->property("EventData") == writtenBefore);
        return;
    }
    FUZZ_CHECK(started == 1);
    // The opening, then the changes that reached the window before its page was ready.
    FUZZ_CHECK(page.calls.size() == (lesson.isEmpty() ? 1 : 2));
    // The waiting changes come as one call holding all their items, after the opening.
    if (!lesson.isEmpty())
        FUZZ_CHECK(page.calls.last() == (PageCall{QLatin1String(Protocol::ChangedCall), PageModel::itemsText(lesson)}));
    FUZZ_CHECK(page.calls.first().name == AddedCall);
    // The payload is parsed and compared as an object, so spacing and the order of keys do not
    // matter.
    const QJsonObject payload = QJsonDocument::fromJson(page.calls.first().text.toUtf8()).object();
    FUZZ_CHECK(payload.size() == 2);
    FUZZ_CHECK(payload.value(QStringLiteral("data")).toObject()
               == PageModel::openingSnapshot(code.toString(), Title));
    checkLayout(plugin, payload.value(QStringLiteral("layout")).toObject());
    FUZZ_CHECK(view->property("LessonCode").toString() == code.toString());
    FUZZ_CHECK(view->property("EventData").isNull());
}

// Sends one ready report to a student's window. Here the report's content decides nothing: the
// page gets the stored message and the lesson's items again, no start is signalled, and the lesson
// code stays as it was even if the report names another.
void studentReport(TamselPlugin &plugin, PluginWebView *view, PageRecorder &page,
                   const QJsonObject &report, const QJsonArray &lesson)
{
    const QVariant codeBefore = view->property("LessonCode");
    // Worked out before the signal, from the message the window holds at that moment; without a
    // stored message the object is empty.
    const QList<PageCall> replay =
        PageModel::studentReplay(view->property("Message").toJsonObject(), lesson);
    int started = 0;
    const auto connection =
        QObject::connect(&plugin, &IToolPlugin::started, [&started] { ++started; });
    emit view->sig_ready(report);
    QObject::disconnect(connection);

    FUZZ_CHECK(started == 0);
    FUZZ_CHECK(page.calls == replay);
    FUZZ_CHECK(view->property("EventData").isNull());
    FUZZ_CHECK(view->property("LessonCode") == codeBefore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const bool teacher = flags & TeacherSide;

    FakeHost host;
    // The side is settled before the plugin is initialised and before a window opens.
    host.reply = QJsonObject{{QStringLiteral("host"), teacher}};
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.m_strTitle = Title;
    plugin.init();
    QByteArray input = Fuzzing::bytesOf(data + 1, size - 1);
    // The geometry is set before the report is sent, since the layout in the opening is checked
    // against these members. With the flag clear, all bytes after the first belong to the report.
    if (flags & Geometry)
        input = takeGeometry(plugin, input);
    const QJsonObject report = Fuzzing::objectFrom(input);

    PluginWebView *view = teacher ? Fuzzing::startWindow(plugin) : Fuzzing::createWindow(plugin);
    if (flags & StoredMessage) {
        const QJsonObject add = QJsonDocument::fromJson(
            R"({"type":"add","data":{"data":{"lessonCode":"L-7"},"title":"Q","items":[]}})").object();
        plugin.recvData(view, add);
    }
    QJsonArray lesson;
    if (flags & PendingItems) {
        const QJsonObject change = QJsonDocument::fromJson(
            R"({"type":"change","data":{"items":[{"id":1},[2,3]]}})").object();
        plugin.recvData(view, change);
        // Repeats the items of the change above and must be kept equal to them. One is an object
        // and one an array, so items of both kinds are checked on their way to the page.
        lesson = QJsonArray{QJsonObject{{QStringLiteral("id"), 1}}, QJsonArray{2, 3}};
    }
    PageRecorder page(view);
    // The same report twice: each one is answered in full, as from a new document.
    for (int round = 0; round < 2; ++round) {
        // Each round is checked on its own calls. The lesson is passed in both rounds, so the
        // second report must bring the items again although EventData was already null after the
        // first.
        page.calls.clear();
        if (teacher)
            teacherReport(plugin, view, page, report, lesson);
        else
            studentReport(plugin, view, page, report, lesson);
    }
    // The window goes while the plugin and the host it was made with still exist.
    delete view;
    return 0;
}
