/*
 * Plays a byte stream as a lesson on a real TamselPlugin with a fake host, and returns the first
 * broken expectation as text, or an empty string. A pair of bytes gives an operation and its
 * argument; the operation brings the model of the window up to date and then calls the plugin or
 * emits a signal of the view. Signals come back during that call, where they are recorded, relayed
 * to other windows or used to delete the view. The recorded page calls are compared with the
 * modelled lesson when a window slot is reused and at the end.
 */
#include "lessonplay.h"

#include "fakehost.h"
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

// With four windows the slot takes the low two bits of an argument, which leaves the next two free
// for the variant.
constexpr int MaxWindows = 4;
const QString AddedCall = QLatin1String(Protocol::AddedCall);
const QString ChangedCall = QLatin1String(Protocol::ChangedCall);
const QString RemovedCall = QLatin1String(Protocol::RemovedCall);
const QString Title = QStringLiteral("Quick question");

using Items = QStringList; // each item as compact JSON text

struct Call
{
    QString name;
    QString text;
};

// One document of the portal in a window: from an address, or from the page
// reloading itself, until the next one.
struct Document
{
    // Shared with the window, so items added later to the same lesson count for this document too;
    // an add gives the window a new list and leaves this one alone.
    std::shared_ptr<const Items> lesson; // the lesson the window had while it showed
    bool reported = false;
    // Stays false when a closed window reports, since the plugin owes it no opening.
    bool openingExpected = false;
    QString opening;     // student: the opening text; teacher: the lesson code reported
    bool teacher = false;
    std::vector<Call> calls; // those made after it reported ready
};

// A one-shot action armed by 'Z' and run from inside a plugin callback, so that a view disappears
// or gets another change in the middle of a call.
enum class Hook { None, DeleteInCall, DeleteInStarted, DeleteInSent, ChangeInCall };

struct Window
{
    // Turns null however the view is deleted, which is also what marks the slot as free for 'S'
    // and 'C'.
    QPointer<PluginWebView> view;
    bool used = false;
    bool teacher = false;
    bool closing = false; // inside closeWidget: its removal call may come
    // From here on the modelled lesson stands still, and a page call is a failure unless it is the
    // removal made inside closeWidget.
    bool closed = false;
    bool removalAsked = false;
    QJsonObject message; // the last add delivered
    std::shared_ptr<Items> lesson = std::make_shared<Items>();
    // The last one is the document now showing; the earlier ones are kept for checking.
    std::vector<Document> documents;
    Hook hook = Hook::None;
};

// QJsonDocument takes an object or an array at the top, so other values are wrapped in an array
// and the brackets cut off again: 7 becomes [7], then 7.
QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    const QString wrapped =
        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

Items itemsOf(const QJsonArray &array)
{
    Items items;
    for (const QJsonValue &item : array)
        items.append(compact(item));
    return items;
}

class Play
{
public:
    Play()
    {
        // Without a "host" key the reply leaves a window on the side it was opened with, so the
        // teacher flag set in adopt stays right.
        m_host.reply = QJsonObject{
            {QStringLiteral("appid"), QStringLiteral("app")},
            {QStringLiteral("conferenceId"), QStringLiteral("conf")},
            {QStringLiteral("token"), QStringLiteral("t+k/=")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Zoë")}}},
        };
        // The address that follows a token request replaces the window's document.
        m_host.onRequest = [this] {
            // The innermost operation owns the request, even when a relay started it from within
            // an operation on another window.
            Window *w = m_target.empty() ? nullptr : m_target.back();
            if (!w) {
                fail(QStringLiteral("a token request for no window in hand"));
                return;
            }
            if (w->closed)
                fail(QStringLiteral("a token request for a closed window"));
            newDocument(*w);
        };
        m_plugin = std::make_unique<TamselPlugin>();
        m_plugin->m_pHost = &m_host;
        m_plugin->m_strTitle = Title;
        m_plugin->init();
        TamselPlugin *plugin = m_plugin.get();
        // Runs inside start, so the window in hand is the slot being filled. Since adopt clears
        // the slot, a document recorded before this signal would be lost.
        QObject::connect(plugin, &IToolPlugin::widgetShowed, [this](QWidget *view) {
            if (!m_target.empty())
                adopt(*m_target.back(), view, true);
        });
        QObject::connect(plugin, &IToolPlugin::started, [this](QWidget *view) { onStarted(view); });
        QObject::connect(plugin, &IToolPlugin::dataSended,
                         [this](QWidget *view, const QJsonObject &s) { onSent(view, s); });
    }

    ~Play()
    {
        // The plugin goes first, while the windows and the lambdas its signals may reach still
        // exist. Views it deletes itself turn null in their QPointer, and deleting null does
        // nothing.
        m_plugin.reset();
        for (Window &w : m_windows)
            delete w.view.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Takes the bytes in pairs and stops after the first failing step. An odd last byte gets the
    // argument 0.
    QString run(const QByteArray &bytes)
    {
        for (int i = 0; i < bytes.size() && m_failure.isEmpty(); i += 2) {
            const auto code = std::uint8_t(bytes.at(i));
            const auto arg = std::uint8_t(i + 1 < bytes.size() ? bytes.at(i + 1) : 0);
            // A byte found in Ops stands for itself, so a stream can be typed as text; any other
            // byte is reduced modulo OpCount and still gives an operation.
            const char *op = std::char_traits<char>::find(Ops, OpCount, char(code));
            const char letter = Ops[op ? int(op - Ops) : code % OpCount];
            // Written down before the step runs, so the last entry of a report is the step that
            // failed.
            m_played += QLatin1Char(letter) + QString::number(arg % MaxWindows)
                        + QString::number((arg >> 2) & 3) + QLatin1Char(' ');
            step(letter, arg);
        }
        if (m_failure.isEmpty()) {
            // Pending deletions have to run first, because checkEnd expects windows that asked for
            // removal to be gone.
            settle();
            checkEnd();
        }
        return m_failure.isEmpty() ? QString() : m_failure + QStringLiteral(" after: ") + m_played.trimmed();
    }

private:
    // Keeps the first failure, as later ones may just follow from it. It does not stop the caller,
    // which has to return by itself.
    void fail(const QString &what)
    {
        if (m_failure.isEmpty())
            m_failure = what;
    }

    // Operations aimed at a window keep it in hand, so that a token request can be
    // told apart from one for another window made by the relay inside it.
    struct Target
    {
        // Targets nest. When a ready report on teacher 0 relays an add to student 1, the stack is
        // 0, 1 and the token request counts for window 1. The pointers hold because the slots live
        // in a fixed array.
        Target(Play *play, Window &w) : m_play(play) { play->m_target.push_back(&w); }
        ~Target() { m_play->m_target.pop_back(); }
        Play *m_play;
    };

    // An operation that does not suit the state of its slot is skipped, so any byte order is
    // playable. For example, 'H' with argument 53 (binary 110101) means window 1 and variant 1,
    // which delivers two items.
    void step(char op, std::uint8_t arg)
    {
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
        // The page reloading itself: a new document on the same lesson, with no token request.
        case 'F': if (alive && !w.documents.empty()) newDocument(w); break;
        case 'B': if (alive) write(w, variant + 1); break;
        case 'X': if (alive) close(w); break;
        case 'D': if (alive) askRemoval(w); break;
        case 'K': if (alive) delete w.view.data(); break;
        // Variants 0 to 3 map to the four hooks after None. Arming again replaces a hook that has
        // not run yet.
        case 'Z': if (alive) w.hook = Hook(variant + 1); break;
        case 'P': settle(); break;
        case 'Q': m_relay = !m_relay; break;
        }
    }

    void settle()
    {
        QCoreApplication::sendPostedEvents();
        // Asked for by type, because outside an event loop the plain call above leaves deleteLater
        // requests in the queue.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void adopt(Window &w, QWidget *widget, bool teacher)
    {
        // The previous occupant is checked now, since the next line drops its documents and calls.
        checkWindow(w, int(&w - m_windows.data()));
        w = Window();
        w.view = qobject_cast<PluginWebView *>(widget);
        w.used = true;
        w.teacher = teacher;
        if (!w.view) {
            fail(QStringLiteral("a window that is no PluginWebView"));
            return;
        }
        // Capturing the slot by reference holds because the connection ends with its view, and a
        // slot is refilled only once its view is gone.
        QObject::connect(w.view, &PluginWebView::sig_invoked, [this, &w](const QString &name, const QString &text) {
            onCall(w, name, text);
        });
    }

    void start(Window &w)
    {
        const Target target(this, w);
        m_plugin->start();
        if (!w.view)
            fail(QStringLiteral("start showed no window"));
    }

    void create(Window &w)
    {
        const Target target(this, w);
        // No document yet: a student window gets its first one from the token request that an add
        // causes.
        adopt(w, m_plugin->createWidget(), false);
    }

    void newDocument(Window &w)
    {
        Document document;
        document.lesson = w.lesson;
        document.teacher = w.teacher;
        w.documents.push_back(std::move(document));
    }

    QJsonObject addMessage()
    {
        // The lesson code counts up, so an opening left over from an earlier add cannot pass for
        // the current one.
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
        // Numbers are not repeated within a play, so a lost, doubled or swapped item shows in the
        // comparison.
        QJsonArray items;
        for (int i = 0; i < count; ++i)
            items.append(QJsonObject{{QStringLiteral("n"), ++m_nextItem}});
        return items;
    }

    void deliverAdd(Window &w, const QJsonObject &message)
    {
        const Target target(this, w);
        // Done before recvData, so that the document made by the token request inside it picks up
        // the new lesson. A closed window still gets the message, but its model stays as it was.
        if (!w.closed) {
            // The lesson starts over; the documents of the old one keep theirs.
            w.message = message;
            w.lesson = std::make_shared<Items>();
        }
        m_plugin->recvData(w.view, message);
    }

    void deliverChange(Window &w, const QJsonObject &message)
    {
        QJsonArray items;
        PageModel::changeItems(message, &items);
        // Appended before the call, because a ChangeInCall hook may deliver another item inside
        // it: with 5 outside and 6 inside, both the lesson and the page calls read 5, 6.
        if (!w.closed)
            w.lesson->append(itemsOf(items));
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
        if (w.message.isEmpty())
            return;
        // A copy, since deliverAdd swaps the list and the loop refills the new one.
        const Items items = *w.lesson;
        QPointer<PluginWebView> view = w.view;
        deliverAdd(w, w.message);
        for (const QString &item : items) {
            // A hook may have deleted the view during the delivery before.
            if (!view)
                return;
            deliverChange(w, QJsonArray{QJsonDocument::fromJson(("[" + item + "]").toUtf8()).array().first()});
        }
    }

    // Variant 3 is a teacher report without a lesson code, which the plugin ignores.
    void ready(Window &w, int variant)
    {
        if (w.documents.empty() || w.documents.back().reported)
            return;
        QJsonObject report;
        const QString code = QStringLiteral("K%1").arg(variant);
        if (variant != 3)
            report.insert(QLatin1String(Protocol::LessonCodeKey), code);
        Document &document = w.documents.back();
        // Students are answered with or without a code, teachers only with one. An unanswered
        // teacher document stays unreported, so it may report again.
        const bool answered = !w.closed && (!w.teacher || variant != 3);
        document.reported = answered || w.closed;
        document.openingExpected = answered;
        // Set along with the flags before sig_ready, because the opening may arrive inside that
        // emit and onCall drops calls to an unreported document.
        document.opening = w.teacher ? code : compact(w.message);
        const Target target(this, w);
        emit w.view->sig_ready(report);
    }

    void write(Window &w, int count)
    {
        m_written = itemsOf(newItems(count));
        QJsonArray items;
        for (const QString &item : qAsConst(m_written))
            items.append(QJsonDocument::fromJson(("[" + item + "]").toUtf8()).array().first());
        // Lets onSent recognise the source while the signal runs; a dataSended at any other time
        // is a failure. The items are not added to this window's own lesson, so its page must not
        // be given them back.
        m_writer = &w;
        const Target target(this, w);
        emit w.view->sig_business(QLatin1String(Protocol::ChangedEvent),
                                  QJsonObject{{QStringLiteral("items"), items}}, QString());
        m_writer = nullptr;
    }

    void close(Window &w)
    {
        const bool already = w.closed;
        // The removal call is allowed during the first close only, and closed is already set when
        // the plugin runs.
        w.closing = !already;
        w.closed = true;
        const Target target(this, w);
        m_plugin->closeWidget(w.view);
        w.closing = false;
    }

    void askRemoval(Window &w)
    {
        w.closed = true;
        // Checked in checkEnd: the view must be gone once deferred deletes have run. Until then no
        // page call is accepted, not even the removal.
        w.removalAsked = true;
        const Target target(this, w);
        emit w.view->sig_business(QLatin1String(Protocol::RemovedEvent), QJsonObject(), QString());
    }

    Window *windowOf(QObject *view)
    {
        for (Window &w : m_windows) {
            // Deleted views are skipped as null, so an old address cannot match.
            if (w.view && w.view.data() == view)
                return &w;
        }
        return nullptr;
    }

    bool runHook(Window &w, Hook hook)
    {
        if (w.hook != hook)
            return false;
        // Disarmed before acting, since the change delivered here can come back through onCall and
        // would otherwise set itself off again.
        w.hook = Hook::None;
        if (hook == Hook::ChangeInCall)
            deliverChange(w, newItems(1));
        else
            delete w.view.data();
        return true;
    }

    void onCall(Window &w, const QString &name, const QString &text)
    {
        const bool removal = name == RemovedCall;
        if (w.closed && !(removal && w.closing)) {
            fail(QStringLiteral("%1 to a closed window").arg(name));
            return;
        }
        // Without an address there is no document to record into; a removal is tolerated and
        // anything else fails.
        if (w.documents.empty()) {
            if (!removal)
                fail(QStringLiteral("%1 to a window that was never given an address").arg(name));
            return;
        }
        Document &document = w.documents.back();
        // The engine drops calls that reach a document before its ready report.
        if (document.reported)
            document.calls.push_back({name, text});
        // Hooks run after the call is stored, which keeps nested calls in the order the page
        // received them.
        if (!runHook(w, Hook::DeleteInCall))
            runHook(w, Hook::ChangeInCall);
    }

    void onStarted(QWidget *view)
    {
        Window *teacher = windowOf(view);
        if (!teacher) {
            fail(QStringLiteral("started for a window the host does not know"));
            return;
        }
        // The relay below can run hooks in other windows, so the view is checked again before its
        // own hook.
        QPointer<QWidget> guard(view);
        if (m_relay) {
            // Plays the classroom: the teacher's data goes as an add to the live student windows.
            const QJsonObject add{{QStringLiteral("type"), QStringLiteral("add")},
                                  {QStringLiteral("data"), m_plugin->data(view)}};
            for (Window &w : m_windows) {
                if (&w != teacher && w.view && !w.teacher)
                    deliverAdd(w, add);
            }
        }
        if (guard)
            runHook(*teacher, Hook::DeleteInStarted);
    }

    void onSent(QWidget *view, const QJsonObject &snapshot)
    {
        Window *source = windowOf(view);
        if (!source || source != m_writer) {
            fail(QStringLiteral("dataSended for a window that wrote nothing"));
            return;
        }
        const Items sent = itemsOf(snapshot.value(QStringLiteral("items")).toArray());
        // Compared as text and in order, so a missing, changed or reordered item is a failure.
        if (sent != m_written)
            fail(QStringLiteral("dataSended carried %1 where the page wrote %2")
                     .arg(sent.join(QLatin1Char(',')), m_written.join(QLatin1Char(','))));
        QPointer<QWidget> guard(view);
        if (m_relay) {
            const QJsonObject change{{QStringLiteral("type"), QStringLiteral("change")},
                                     {QStringLiteral("data"), snapshot}};
            for (Window &w : m_windows) {
                // The writer is left out, as its page already holds the items; teacher windows are
                // included.
                if (&w != source && w.view)
                    deliverChange(w, change);
            }
        }
        if (guard)
            runHook(*source, Hook::DeleteInSent);
    }

    void checkDocument(const Window &w, const Document &d, bool current, int index)
    {
        // The document number comes from pointer arithmetic, so d has to be an element of
        // w.documents.
        const QString where = QStringLiteral("window %1 document %2: ").arg(index).arg(&d - w.documents.data());
        if (!d.reported || d.calls.empty()) {
            // A document may go before its opening only with its window.
            if (d.openingExpected && w.view && !w.closed && current)
                fail(where + QStringLiteral("reported ready and was given nothing"));
            return;
        }
        const Call &opening = d.calls.front();
        if (opening.name != AddedCall) {
            fail(where + QStringLiteral("first call %1").arg(opening.name));
            return;
        }
        if (d.teacher) {
            // A teacher's opening is compared as parsed JSON with the snapshot for the reported
            // code, a student's as the exact text of the add.
            const QJsonObject payload = QJsonDocument::fromJson(opening.text.toUtf8()).object();
            if (payload.value(QStringLiteral("data")).toObject() != PageModel::openingSnapshot(d.opening, Title))
                fail(where + QStringLiteral("teacher opening ") + opening.text);
        } else if (opening.text != d.opening) {
            fail(where + QStringLiteral("opening %1, expected %2").arg(opening.text, d.opening));
        }
        Items got;
        for (size_t i = 1; i < d.calls.size(); ++i) {
            const Call &call = d.calls[i];
            // A removal is accepted as the last call and nowhere else.
            if (call.name == RemovedCall && i + 1 == d.calls.size())
                break;
            if (call.name != ChangedCall) {
                fail(where + QStringLiteral("call %1 after the opening").arg(call.name));
                return;
            }
            // Joined across calls, so how the items were split between calls does not matter.
            got += itemsOf(QJsonDocument::fromJson(call.text.toUtf8()).object().value(QStringLiteral("items")).toArray());
        }
        // The current document of an open window must hold the whole lesson, any other a beginning
        // of it. For a lesson 1, 2, 3 a replaced document may stop at 1, 2, but 1, 3 fails, and so
        // does a list longer than the lesson.
        const bool whole = current && w.view && !w.closed;
        const Items &lesson = *d.lesson;
        if (whole ? got != lesson : got != lesson.mid(0, got.size()))
            fail(where + QStringLiteral("items [%1], lesson [%2]").arg(got.join(QLatin1Char(',')),
                                                                       lesson.join(QLatin1Char(','))));
    }

    void checkWindow(const Window &w, int index)
    {
        for (size_t d = 0; d < w.documents.size(); ++d)
            checkDocument(w, w.documents[d], d + 1 == w.documents.size(), index);
    }

    void checkEnd()
    {
        for (int i = 0; i < MaxWindows; ++i) {
            const Window &w = m_windows[i];
            checkWindow(w, i);
            // Meaningful only after settle, which runs the deletions this line relies on.
            if (w.removalAsked && w.view)
                fail(QStringLiteral("window %1 asked to be removed and outlived the deferred deletes").arg(i));
        }
    }

    // Declared before the plugin, which keeps a pointer to it, so it is destroyed after it.
    FakeHost m_host;
    std::unique_ptr<TamselPlugin> m_plugin;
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
    // Host, plugin and model are made anew for each call. A QApplication must already exist,
    // because the play creates widgets.
    Play play;
    return play.run(bytes);
}

} // namespace LessonPlay
