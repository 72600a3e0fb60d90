// A byte stream decoded into a whole lesson: windows opened, fed, reported on and
// removed in any order, with event-loop turns in between, while the host relays like
// a classroom (a teacher's start and changes go on to the other windows).
//
// Each operation is a letter of Ops (any other byte is taken modulo their number)
// followed by one argument byte; a missing argument reads as zero. The argument's low
// two bits pick the window and the next two a variant, so the digits 0 to 9 name
// window d % 4 with variant d / 4.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagemodel.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <array>
#include <memory>
#include <string>

namespace {

constexpr char Ops[] = "SCXAHRBDPLKTNOGQ";
constexpr int OpCount = sizeof(Ops) - 1;
constexpr int MaxWindows = 4;

const QString AddedCall = QStringLiteral("onSomethingAdded");
const QString ChangedCall = QStringLiteral("onSomethingChanged");
const QString RemovedCall = QStringLiteral("onSomethingRemoved");
const QString Title = QStringLiteral("Quick question");

class ByteStream
{
public:
    ByteStream(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t next() { return atEnd() ? 0 : m_data[m_pos++]; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// What the harness knows about one window, beside the window itself.
struct Window
{
    QPointer<PluginWebView> view;
    std::unique_ptr<PageRecorder> page;
    int generation = 0; // of the plugin whose handlers the window has
    bool hostSide = false;
    bool ready = false;
    bool removalAsked = false;
};

class Lesson
{
public:
    Lesson()
    {
        setReply(0);
        newPlugin();
    }
    ~Lesson()
    {
        m_plugin.reset();
        for (Window &w : m_windows)
            delete w.view.data();
        Fuzzing::flushDeferredDeletes();
        FUZZ_CHECK(QApplication::allWidgets().isEmpty());
    }

    void run(ByteStream &in)
    {
        while (!in.atEnd()) {
            const std::uint8_t code = in.next();
            const char *op = std::char_traits<char>::find(Ops, OpCount, char(code));
            const int index = op ? int(op - Ops) : code % OpCount;
            step(Ops[index], in.next());
        }
    }

private:
    void step(char op, std::uint8_t arg)
    {
        Window *w = &m_windows[arg % MaxWindows];
        const int variant = (arg >> 2) & 3;
        const bool alive = !w->view.isNull();
        switch (op) {
        case 'S': if (!alive) start(*w); break;
        case 'C': if (!alive) create(*w); break;
        case 'X': if (alive) close(*w); break;
        case 'A': if (alive) deliverAdd(*w, addMessage(arg, variant)); break;
        case 'H': if (alive) deliverChange(*w, changeMessage(newItems(variant))); break;
        case 'R': if (alive) ready(*w, variant); break;
        case 'B': if (alive) businessChange(*w, variant); break;
        case 'D': if (alive) businessRemoved(*w); break;
        case 'P': QCoreApplication::processEvents(); checkAlive(false); break;
        case 'L': Fuzzing::flushDeferredDeletes(); checkAlive(true); break;
        case 'K': if (alive) delete w->view.data(); break;
        case 'T': setReply(arg); break;
        case 'N': newPlugin(); break;
        case 'O': if (alive) otherType(*w, arg >> 2); break;
        case 'G': if (alive) snapshot(*w); break;
        case 'Q': m_relay = !m_relay; break;
        }
    }

    void newPlugin()
    {
        m_plugin = std::make_unique<TamselPlugin>();
        ++m_generation;
        m_plugin->m_pHost = &m_host;
        m_plugin->m_strTitle = Title;
        m_plugin->init();
        TamselPlugin *plugin = m_plugin.get();
        QObject::connect(plugin, &IToolPlugin::started, [this](QWidget *view) { onStarted(view); });
        QObject::connect(plugin, &IToolPlugin::dataSended,
                         [this](QWidget *view, const QJsonObject &s) { onDataSended(view, s); });
        QObject::connect(plugin, &IToolPlugin::dataRequested,
                         [this](QWidget *view, const QJsonObject &r) { onDataRequested(view, r); });
    }

    // arg bit 0: the reply has "host", bit 1: its value; bits 2-3: "env".
    void setReply(std::uint8_t arg)
    {
        QJsonObject reply{
            {QStringLiteral("appid"), QStringLiteral("app")},
            {QStringLiteral("conferenceId"), QStringLiteral("conf")},
            {QStringLiteral("token"), QStringLiteral("t+k/=")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Zoë")}}},
        };
        if (arg & 1)
            reply.insert(QStringLiteral("host"), bool(arg & 2));
        switch ((arg >> 2) & 3) {
        case 1: reply.insert(QStringLiteral("env"), QStringLiteral("product")); break;
        case 2: reply.insert(QStringLiteral("env"), QStringLiteral("pre")); break;
        case 3: reply.insert(QStringLiteral("env"), 3); break;
        }
        m_host.reply = reply;
    }

    bool sideAfterReply(bool side) const
    {
        const auto host = m_host.reply.constFind(QStringLiteral("host"));
        return host == m_host.reply.constEnd() ? side : host->toBool();
    }

    void adopt(Window &w, PluginWebView *view, bool hostSide)
    {
        w.view = view;
        w.page = std::make_unique<PageRecorder>(view);
        w.generation = m_generation;
        w.hostSide = hostSide;
        w.ready = false;
        w.removalAsked = false;
    }

    void start(Window &w)
    {
        PluginWebView *view = Fuzzing::startWindow(*m_plugin);
        adopt(w, view, sideAfterReply(true));
        FUZZ_CHECK(!view->url().isEmpty());
    }

    void create(Window &w)
    {
        adopt(w, Fuzzing::createWindow(*m_plugin), false);
        FUZZ_CHECK(w.view->url().isEmpty());
    }

    QList<int> callCounts() const
    {
        QList<int> counts;
        for (const Window &w : m_windows)
            counts.append(w.page ? w.page->calls.size() : 0);
        return counts;
    }

    // Page calls made during an operation, to any window but `except`, must be none.
    void checkOthersQuiet(const QList<int> &before, const Window *except) const
    {
        for (int i = 0; i < MaxWindows; ++i) {
            if (&m_windows[i] == except)
                continue;
            const int now = m_windows[i].page ? m_windows[i].page->calls.size() : 0;
            FUZZ_CHECK(now == before[i]);
        }
    }

    int index(const Window &w) const { return int(&w - m_windows.data()); }

    Window *windowOf(QWidget *view)
    {
        for (Window &w : m_windows) {
            if (w.view && w.view.data() == view)
                return &w;
        }
        return nullptr;
    }

    bool handled(const Window &w) const { return w.generation == m_generation; }

    QJsonArray newItems(int count)
    {
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{QStringLiteral("n"), ++m_nextItem}});
        return items;
    }

    static QJsonObject changeMessage(const QJsonValue &data)
    {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("change")}, {QStringLiteral("data"), data}};
    }

    static QJsonObject changeMessage(const QJsonArray &items)
    {
        return changeMessage(QJsonObject{{QStringLiteral("items"), items}});
    }

    static QJsonObject addMessage(std::uint8_t arg, int variant)
    {
        QJsonObject message{
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("data"),
                          QJsonObject{{QStringLiteral("lessonCode"), QStringLiteral("L%1").arg(arg)}}}}},
        };
        if (variant & 1)
            message.insert(QStringLiteral("type"), QStringLiteral("add"));
        return message;
    }

    void close(Window &w)
    {
        const QList<int> before = callCounts();
        m_plugin->closeWidget(w.view);
        checkOthersQuiet(before, &w);
        FUZZ_CHECK(w.page->calls.size() == before[index(w)] + 1);
        FUZZ_CHECK(w.page->calls.last() == (PageCall{RemovedCall, QString()}));
    }

    void deliverAdd(Window &w, const QJsonObject &message)
    {
        const QList<int> before = callCounts();
        m_host.requests.clear();
        m_plugin->recvData(w.view, message);
        checkOthersQuiet(before, nullptr);
        FUZZ_CHECK(m_host.requests.size() == 1);
        FUZZ_CHECK(w.view->property("Message").toJsonObject() == message);
        QString code;
        if (PageModel::lessonCodeOf(message, &code))
            FUZZ_CHECK(w.view->property("LessonCode").toString() == code);
        w.hostSide = sideAfterReply(w.hostSide);
        // The page is replaced: it is not ready until it says so.
        w.ready = false;
    }

    void deliverChange(Window &w, const QJsonObject &message)
    {
        QJsonArray items;
        FUZZ_CHECK(PageModel::changeItems(message, &items));
        const QList<int> before = callCounts();
        const QVariant pendingBefore = w.view->property("EventData");
        m_plugin->recvData(w.view, message);
        checkOthersQuiet(before, &w);
        if (w.ready) {
            FUZZ_CHECK(w.page->calls.size() == before[index(w)] + 1);
            FUZZ_CHECK(w.page->calls.last() == (PageCall{ChangedCall, PageModel::itemsText(items)}));
            FUZZ_CHECK(w.view->property("EventData") == pendingBefore);
        } else {
            FUZZ_CHECK(w.page->calls.size() == before[index(w)]);
            QJsonArray pending = pendingBefore.toJsonArray();
            for (const QJsonValue &item : qAsConst(items))
                pending.append(item);
            FUZZ_CHECK(w.view->property("EventData").toJsonArray() == pending);
        }
    }

    // Variant 0 reports a lesson code, 1 a code that is no string, 2 and 3 none.
    void ready(Window &w, int variant)
    {
        QJsonObject report;
        if (variant == 0)
            report.insert(QStringLiteral("lessonCode"), QStringLiteral("C%1").arg(index(w)));
        else if (variant == 1)
            report.insert(QStringLiteral("lessonCode"), 7);

        const QList<int> before = callCounts();
        const QVariant pendingBefore = w.view->property("EventData");
        const QVariant codeBefore = w.view->property("LessonCode");
        const QList<PageCall> replay = PageModel::studentReplay(
            w.view->property("Message").toJsonObject(), pendingBefore.toJsonArray());
        const int startedBefore = m_started;
        QPointer<PluginWebView> view = w.view;
        emit view->sig_ready(report);
        FUZZ_CHECK(view);
        checkOthersQuiet(before, &w);
        const int made = w.page->calls.size() - before[index(w)];

        const QJsonValue code = report.value(QStringLiteral("lessonCode"));
        if (!handled(w) || (w.hostSide && !code.isString())) {
            FUZZ_CHECK(made == 0 && m_started == startedBefore);
            FUZZ_CHECK(view->property("EventData") == pendingBefore);
            FUZZ_CHECK(view->property("LessonCode") == codeBefore);
            return;
        }
        if (w.hostSide) {
            FUZZ_CHECK(m_started == startedBefore + 1);
            FUZZ_CHECK(made == 1 && w.page->calls.last().name == AddedCall);
            const QJsonObject payload =
                QJsonDocument::fromJson(w.page->calls.last().text.toUtf8()).object();
            FUZZ_CHECK(payload.value(QStringLiteral("data")).toObject()
                       == PageModel::openingSnapshot(code.toString(), Title));
        } else {
            FUZZ_CHECK(m_started == startedBefore);
            FUZZ_CHECK(w.page->calls.mid(before[index(w)]) == replay);
            FUZZ_CHECK(view->property("LessonCode") == codeBefore);
        }
        FUZZ_CHECK(view->property("EventData").isNull());
        w.ready = true;
    }

    void businessChange(Window &w, int count)
    {
        const QJsonArray items = newItems(count);
        QJsonArray expected = w.view->property("EventData").toJsonArray();
        for (const QJsonValue &item : items)
            expected.append(item);
        m_expectedSnapshot = QJsonObject{
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("lessonCode"), w.view->property("LessonCode").toString()}}},
            {QStringLiteral("title"), Title},
            {QStringLiteral("items"), expected},
        };
        const QVariant pendingBefore = w.view->property("EventData");
        const int ownCalls = w.page->calls.size();
        const int sentBefore = m_sent;
        emit w.view->sig_business(ChangedCall, QJsonObject{{QStringLiteral("items"), items}}, QString());
        FUZZ_CHECK(w.view);
        FUZZ_CHECK(w.page->calls.size() == ownCalls);
        if (!handled(w)) {
            FUZZ_CHECK(m_sent == sentBefore);
            FUZZ_CHECK(w.view->property("EventData") == pendingBefore);
            return;
        }
        FUZZ_CHECK(m_sent == sentBefore + 1);
        FUZZ_CHECK(w.view->property("EventData").isNull());
    }

    void businessRemoved(Window &w)
    {
        const QList<int> before = callCounts();
        const int requestedBefore = m_requested;
        emit w.view->sig_business(RemovedCall, QJsonObject(), QString());
        checkOthersQuiet(before, nullptr);
        // The window outlives the event that removes it.
        FUZZ_CHECK(w.view);
        if (!handled(w)) {
            FUZZ_CHECK(m_requested == requestedBefore);
            return;
        }
        FUZZ_CHECK(m_requested == requestedBefore + 1);
        w.removalAsked = true;
    }

    void otherType(Window &w, std::uint8_t pick)
    {
        static const QJsonValue Types[] = {
            QStringLiteral("Add"), QStringLiteral("CHANGE"), QString(), QJsonValue(1),
            QJsonValue(QJsonValue::Null), QJsonValue(true),
        };
        const QJsonObject message{
            {QStringLiteral("type"), Types[pick % (sizeof(Types) / sizeof(Types[0]))]},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray{1}}}},
        };
        const QList<int> before = callCounts();
        const QVariant messageBefore = w.view->property("Message");
        const QVariant pendingBefore = w.view->property("EventData");
        m_host.requests.clear();
        m_plugin->recvData(w.view, message);
        checkOthersQuiet(before, nullptr);
        FUZZ_CHECK(m_host.requests.isEmpty());
        FUZZ_CHECK(w.view->property("Message") == messageBefore);
        FUZZ_CHECK(w.view->property("EventData") == pendingBefore);
    }

    void snapshot(Window &w)
    {
        const QJsonObject expected{
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("lessonCode"), w.view->property("LessonCode").toString()}}},
            {QStringLiteral("title"), Title},
            {QStringLiteral("items"), w.view->property("EventData").toJsonArray()},
        };
        FUZZ_CHECK(m_plugin->data(w.view) == expected);
    }

    // Windows nobody asked to remove are still there; after a deferred-delete turn
    // the ones that were asked to go are gone.
    void checkAlive(bool deletesRan)
    {
        for (Window &w : m_windows) {
            if (!w.page)
                continue;
            if (w.removalAsked && deletesRan)
                FUZZ_CHECK(w.view.isNull());
            if (!w.removalAsked && !w.page->deleted)
                FUZZ_CHECK(!w.view.isNull());
        }
    }

    void onStarted(QWidget *view)
    {
        ++m_started;
        Window *teacher = windowOf(view);
        FUZZ_CHECK(teacher);
        if (!m_relay)
            return;
        const QJsonObject add{
            {QStringLiteral("type"), QStringLiteral("add")},
            {QStringLiteral("data"), m_plugin->data(view)},
        };
        for (Window &w : m_windows) {
            if (&w != teacher && w.view && !w.hostSide)
                deliverAdd(w, add);
        }
    }

    void onDataSended(QWidget *view, const QJsonObject &snapshot)
    {
        ++m_sent;
        Window *source = windowOf(view);
        FUZZ_CHECK(source);
        FUZZ_CHECK(snapshot == m_expectedSnapshot);
        if (!m_relay)
            return;
        for (Window &w : m_windows) {
            if (&w != source && w.view)
                deliverChange(w, changeMessage(QJsonValue(snapshot)));
        }
    }

    void onDataRequested(QWidget *view, const QJsonObject &request)
    {
        ++m_requested;
        FUZZ_CHECK(windowOf(view));
        FUZZ_CHECK(request == QJsonObject{{QStringLiteral("type"), RemovedCall}});
    }

    FakeHost m_host;
    std::unique_ptr<TamselPlugin> m_plugin;
    int m_generation = 0;
    std::array<Window, MaxWindows> m_windows;
    bool m_relay = true;
    int m_nextItem = 0;
    int m_started = 0;
    int m_sent = 0;
    int m_requested = 0;
    QJsonObject m_expectedSnapshot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    ByteStream in(data, size);
    Lesson lesson;
    lesson.run(in);
    return 0;
}
