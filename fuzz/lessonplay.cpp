/*
 * Turns fuzz bytes into host, page and event-loop operations on a TamselPlugin and reports the
 * first departure from what LessonLedger expects. Player keeps a fixed array of window slots, and
 * a slot's index is also its key in the ledger. Expectations are usually recorded before the
 * plugin is called, because the plugin's signals come back into Player while that call is still
 * running and are judged at once. Those handlers may relay messages to other slots or run an armed
 * hook, so a window can vanish in the middle of an operation.
 */
#include "lessonplay.h"

#include "fakehost.h"
#include "lessonledger.h"
#include "pagemodel.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace LessonPlay {

namespace {

constexpr int MaxWindows = LessonLedger::MaxWindows;
const QString Title = QStringLiteral("Quick question");

using Items = LessonLedger::Items;

// The order matters: operation Z casts variant + 1 to this type, so variant 0 arms DeleteInCall
// and variant 3 arms ChangeInCall.
enum class Hook { None, DeleteInCall, DeleteInStarted, DeleteInSent, ChangeInCall };

struct Window
{
    // Turns null by itself when the widget is deleted, whoever deletes it; a null view marks the
    // slot as free for S and C.
    QPointer<PluginWebView> view;
    Hook hook = Hook::None;
};

QJsonValue itemOf(const QString &item)
{
    // The brackets let a bare number or string through as well, since fromJson takes only an array
    // or object at the top level.
    return QJsonDocument::fromJson(("[" + item + "]").toUtf8()).array().first();
}

// Reads the operations and drives the plugin through the host contract; what the
// windows' pages get is judged by the ledger.
class Player
{
public:
    Player() : m_ledger(Title)
    {
        m_host.reply = QJsonObject{
            {QStringLiteral("appid"), QStringLiteral("app")},
            {QStringLiteral("conferenceId"), QStringLiteral("conf")},
            {QStringLiteral("token"), QStringLiteral("t+k/=")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Zoë")}}},
        };
        // The address that follows a token request replaces the window's document.
        m_host.onRequest = [this] {
            // The innermost operation counts: during a relayed delivery that is the receiving
            // window, not the one that set the relay off.
            Window *w = m_target.empty() ? nullptr : m_target.back();
            if (!w) {
                fail(QStringLiteral("a token request for no window in hand"));
                return;
            }
            if (m_ledger.isClosed(indexOf(*w)))
                fail(QStringLiteral("a token request for a closed window"));
            m_ledger.newDocument(indexOf(*w));
        };
        m_plugin = std::make_unique<TamselPlugin>();
        m_plugin->m_pHost = &m_host;
        m_plugin->m_strTitle = Title;
        m_plugin->init();
        TamselPlugin *plugin = m_plugin.get();
        QObject::connect(plugin, &IToolPlugin::widgetShowed, [this](QWidget *view) {
            // Runs inside the plugin's start(), so the slot is filled and its page calls are
            // watched before start() returns.
            if (!m_target.empty())
                adopt(*m_target.back(), view, true);
        });
        QObject::connect(plugin, &IToolPlugin::started, [this](QWidget *view) { onStarted(view); });
        QObject::connect(plugin, &IToolPlugin::dataSended,
                         [this](QWidget *view, const QJsonObject &s) { onSent(view, s); });
    }

    ~Player()
    {
        // The plugin goes first, then the windows, then whatever was left to deleteLater. All of
        // it must happen while the members still exist, because the connected lambdas use this
        // object and its slots.
        m_plugin.reset();
        for (Window &w : m_windows)
            delete w.view.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString run(const QByteArray &bytes)
    {
        for (int i = 0; i < bytes.size() && m_failure.isEmpty(); i += 2) {
            const auto code = std::uint8_t(bytes.at(i));
            const auto arg = std::uint8_t(i + 1 < bytes.size() ? bytes.at(i + 1) : 0);
            // OpCount leaves out the terminating zero of Ops, so a zero byte is not found and
            // becomes S. Byte 20 is no letter either: 20 % 14 is 6, which gives F.
            const char *op = std::char_traits<char>::find(Ops, OpCount, char(code));
            const char letter = Ops[op ? int(op - Ops) : code % OpCount];
            // Noted before the step runs, so the operation that failed is the last one listed.
            // With four windows, S with argument 6 reads S21: window 2, variant 1.
            m_played += QLatin1Char(letter) + QString::number(arg % MaxWindows)
                        + QString::number((arg >> 2) & 3) + QLatin1Char(' ');
            step(letter, arg);
        }
        if (m_failure.isEmpty()) {
            settle();
            // Judged only after posted work has run, so that calls and deletions still queued are
            // counted.
            for (int i = 0; i < MaxWindows; ++i)
                fail(m_ledger.judgeEnd(i, !m_windows[i].view.isNull()));
        }
        return m_failure.isEmpty() ? QString() : m_failure + QStringLiteral(" after: ") + m_played.trimmed();
    }

private:
    void fail(const QString &what)
    {
        // The first failure is kept, as later ones may only follow from it. An empty text changes
        // nothing, which lets callers pass the ledger's verdict straight in.
        if (m_failure.isEmpty())
            m_failure = what;
    }

    // Works by address, so the argument must be an element of m_windows itself, never a copy.
    int indexOf(const Window &w) const { return int(&w - m_windows.data()); }

    // Operations aimed at a window keep it in hand, so that a token request can be
    // told apart from one for another window made by the relay inside it.
    struct Target
    {
        // Pushed and popped by scope, because deliveries nest through the relay and the hooks. The
        // pointer is to the slot, which stays valid even if its widget is deleted meanwhile.
        Target(Player *player, Window &w) : m_player(player) { player->m_target.push_back(&w); }
        ~Target() { m_player->m_target.pop_back(); }
        Player *m_player;
    };

    void step(char op, std::uint8_t arg)
    {
        // An operation that does not fit the slot's state is skipped, so any byte string is a
        // playable lesson.
        Window &w = m_windows[arg % MaxWindows];
        const int variant = (arg >> 2) & 3;
        const bool alive = !w.view.isNull();
        switch (op) {
        case 'S': if (!alive) start(w); break;
        case 'C': if (!alive) create(w); break;
        case 'A': if (alive) deliverAdd(w, addMessage()); break;
        case 'O': if (alive) deliverAgain(w); break;
        case 'H': if (alive) deliverChange(w, newItems(variant + 1)); break;
        case 'R': if (alive) ready(w, variant); break;
        case 'F': if (alive && m_ledger.hasDocument(indexOf(w))) m_ledger.newDocument(indexOf(w)); break;
        case 'B': if (alive) write(w, variant + 1); break;
        case 'X': if (alive) close(w); break;
        case 'D': if (alive) askRemoval(w); break;
        case 'K': if (alive) delete w.view.data(); break;
        case 'Z': if (alive) w.hook = Hook(variant + 1); break;
        case 'P': settle(); break;
        case 'Q': m_relay = !m_relay; break;
        }
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        // Deferred deletions need a call of their own: outside a running event loop the plain
        // sendPostedEvents() leaves them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void adopt(Window &w, QWidget *widget, bool teacher)
    {
        // The slot's previous window is judged here, before reset() starts a new record and its
        // result would be lost.
        fail(m_ledger.judge(indexOf(w), !w.view.isNull()));
        m_ledger.reset(indexOf(w), teacher);
        w = Window();
        w.view = qobject_cast<PluginWebView *>(widget);
        if (!w.view) {
            fail(QStringLiteral("a window that is no PluginWebView"));
            return;
        }
        // The captured slot reference stays good because m_windows never moves, and the connection
        // ends with the view.
        QObject::connect(w.view, &PluginWebView::sig_invoked, [this, &w](const QString &name, const QString &text) {
            onCall(w, name, text);
        });
    }

    void start(Window &w)
    {
        const Target target(this, w);
        m_plugin->start();
        // The view was set by the widgetShowed handler during the call above; if it is still null,
        // no usable window was announced.
        if (!w.view)
            fail(QStringLiteral("start showed no window"));
    }

    void create(Window &w)
    {
        const Target target(this, w);
        adopt(w, m_plugin->createWidget(), false);
    }

    QJsonObject addMessage()
    {
        return QJsonObject{
            {QStringLiteral("type"), QStringLiteral("add")},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("data"),
                          QJsonObject{{QLatin1String(Protocol::LessonCodeKey), QStringLiteral("L%1").arg(++m_nextLesson)}}},
                         {QStringLiteral("title"), Title},
                         {QStringLiteral("items"), QJsonArray()}}},
        };
    }

    QJsonArray newItems(int count)
    {
        QJsonArray items;
        // Numbers run on through the whole play, so each item is unique and a lost, repeated or
        // misplaced one shows. After a first call for two items (1 and 2), the next starts at 3.
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{QStringLiteral("n"), ++m_nextItem}});
        return items;
    }

    void deliverAdd(Window &w, const QJsonObject &message)
    {
        const Target target(this, w);
        // The ledger must know of the lesson first, since recvData may call the page before it
        // returns and onCall judges that call immediately.
        m_ledger.lessonStarted(indexOf(w), message);
        m_plugin->recvData(w.view, message);
    }

    void deliverChange(Window &w, const QJsonObject &message)
    {
        QJsonArray items;
        PageModel::changeItems(message, &items);
        m_ledger.itemsDelivered(indexOf(w), items);
        const Target target(this, w);
        m_plugin->recvData(w.view, message);
    }

    void deliverChange(Window &w, const QJsonArray &items)
    {
        deliverChange(w, QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), items}}}});
    }

    // As a client does after a reconnect: the add again, then every change since.
    void deliverAgain(Window &w)
    {
        const QJsonObject message = m_ledger.lastAdd(indexOf(w));
        if (message.isEmpty())
            return;
        // Copied before the add is delivered, because that delivery reports a new lesson start to
        // the ledger. A lesson of three items is replayed as one add and three changes.
        const Items items = m_ledger.lesson(indexOf(w));
        QPointer<PluginWebView> view = w.view;
        deliverAdd(w, message);
        for (const QString &item : items) {
            // A hook or the plugin may have deleted the window during the previous delivery, so
            // this is asked again before each change.
            if (!view)
                return;
            deliverChange(w, QJsonArray{itemOf(item)});
        }
    }

    // Variant 3 is a teacher report without a lesson code.
    void ready(Window &w, int variant)
    {
        const QString code = QStringLiteral("K%1").arg(variant);
        // The ledger decides whether the report is to be made at all; on false nothing is emitted.
        if (!m_ledger.readyReported(indexOf(w), code, variant != 3))
            return;
        QJsonObject report;
        if (variant != 3)
            report.insert(QLatin1String(Protocol::LessonCodeKey), code);
        const Target target(this, w);
        emit w.view->sig_ready(report);
    }

    void write(Window &w, int count)
    {
        m_written = LessonLedger::itemsOf(newItems(count));
        QJsonArray items;
        for (const QString &item : qAsConst(m_written))
            items.append(itemOf(item));
        // Set only while the signal is being handled: onSent accepts dataSended for this slot
        // during that time and for no other.
        m_writer = &w;
        const Target target(this, w);
        emit w.view->sig_business(QLatin1String(Protocol::ChangedEvent),
                                  QJsonObject{{QStringLiteral("items"), items}}, QString());
        m_writer = nullptr;
    }

    void close(Window &w)
    {
        // The two ledger calls bracket closeWidget, so page calls made during the closing are
        // recorded between them. The index comes from the slot and holds even if the view is gone
        // afterwards.
        m_ledger.closeBegun(indexOf(w));
        const Target target(this, w);
        m_plugin->closeWidget(w.view);
        m_ledger.closeEnded(indexOf(w));
    }

    void askRemoval(Window &w)
    {
        m_ledger.removalAsked(indexOf(w));
        const Target target(this, w);
        emit w.view->sig_business(QLatin1String(Protocol::RemovedEvent), QJsonObject(), QString());
    }

    Window *windowOf(QObject *view)
    {
        for (Window &w : m_windows) {
            // Free slots are passed over; otherwise a null view would match the first of them.
            if (w.view && w.view.data() == view)
                return &w;
        }
        return nullptr;
    }

    bool runHook(Window &w, Hook hook)
    {
        if (w.hook != hook)
            return false;
        // Disarmed before it acts, because the change delivered below can cause another page call,
        // which would run the same hook again without end.
        w.hook = Hook::None;
        if (hook == Hook::ChangeInCall)
            deliverChange(w, newItems(1));
        else
            delete w.view.data();
        return true;
    }

    void onCall(Window &w, const QString &name, const QString &text)
    {
        QString breach;
        const bool taken = m_ledger.record(indexOf(w), name, text, &breach);
        fail(breach);
        // Hooks run only on a call the ledger took, and at most one of the two runs per call.
        if (taken && !runHook(w, Hook::DeleteInCall))
            runHook(w, Hook::ChangeInCall);
    }

    void onStarted(QWidget *view)
    {
        Window *teacher = windowOf(view);
        if (!teacher) {
            fail(QStringLiteral("started for a window the host does not know"));
            return;
        }
        QPointer<QWidget> guard(view);
        if (m_relay) {
            // Built once, before any delivery, so every student window gets the same message.
            const QJsonObject add{{QStringLiteral("type"), QStringLiteral("add")},
                                  {QStringLiteral("data"), m_plugin->data(view)}};
            for (Window &w : m_windows) {
                // The view is checked at each turn, as an earlier delivery may have deleted a
                // window further on.
                if (&w != teacher && w.view && !m_ledger.isTeacher(indexOf(w)))
                    deliverAdd(w, add);
            }
        }
        // The relay may have cost the teacher its window; the hook then stays armed instead of
        // being spent on nothing.
        if (guard)
            runHook(*teacher, Hook::DeleteInStarted);
    }

    void onSent(QWidget *view, const QJsonObject &snapshot)
    {
        Window *source = windowOf(view);
        // The null test is needed on its own: with an unknown view and no writer, both pointers
        // are null and would compare equal.
        if (!source || source != m_writer) {
            fail(QStringLiteral("dataSended for a window that wrote nothing"));
            return;
        }
        const Items sent = LessonLedger::itemsOf(snapshot.value(QStringLiteral("items")).toArray());
        if (sent != m_written)
            fail(QStringLiteral("dataSended carried %1 where the page wrote %2")
                     .arg(sent.join(QLatin1Char(',')), m_written.join(QLatin1Char(','))));
        QPointer<QWidget> guard(view);
        if (m_relay) {
            const QJsonObject change{{QStringLiteral("type"), QStringLiteral("change")},
                                     {QStringLiteral("data"), snapshot}};
            for (Window &w : m_windows) {
                // Unlike an add, a change also goes to other teacher windows; only its source is
                // left out.
                if (&w != source && w.view)
                    deliverChange(w, change);
            }
        }
        if (guard)
            runHook(*source, Hook::DeleteInSent);
    }

    FakeHost m_host;
    LessonLedger m_ledger;
    std::unique_ptr<TamselPlugin> m_plugin;
    // Fixed in size, so slot addresses held by m_target, m_writer and the lambdas stay valid for
    // the whole play.
    std::array<Window, MaxWindows> m_windows;
    std::vector<Window *> m_target;
    Window *m_writer = nullptr;
    Items m_written;
    bool m_relay = true;
    int m_nextItem = 0;
    int m_nextLesson = 0;
    QString m_played;
    QString m_failure;
};

} // namespace

QString run(const QByteArray &bytes)
{
    // A fresh Player for each input keeps counters, hooks and windows from carrying over, so a
    // failing input can be replayed alone.
    Player player;
    return player.run(bytes);
}

} // namespace LessonPlay
