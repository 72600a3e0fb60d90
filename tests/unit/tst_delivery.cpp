// What each document of a window is given, whoever reloads it and whenever. Each row
// is a short lesson, played against the plugin with a host that may misbehave; the
// rig plays the engine view's rule that a document takes calls only after it has
// reported ready itself, and writes down everything the pages and the host see.
#include "fakehost.h"
#include "jsontext.h"
#include "pluginwebview.h"
#include "tamselplugin.h"
#include "tamselprotocol.h"

#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace {

// Plays short scripts of text steps against a plugin and compares the resulting trace, line by
// line, with the expected one. Rig turns a step into a host message, a page signal or a deletion,
// and its connections write down token requests, page calls, snapshots, removals and destroyed
// windows. A step can also be kept as a hook and run from inside a later event. Rig numbers each
// window's documents and marks calls made before a document has reported ready as dropped. Work
// from other threads is queued, so scripts deliver posted events explicitly.
QJsonObject addMessage(const QString &code)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("add")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("data"),
                                              QJsonObject{{QStringLiteral("lessonCode"), code}}},
                                             {QStringLiteral("items"), QJsonArray()}}},
    };
}

// Items arrive as words and leave as numbers: "5" and "6" become [5,6]. A word that is no number
// would become 0.
QJsonObject changeMessage(const QStringList &items)
{
    QJsonArray array;
    for (const QString &item : items)
        array.append(item.toInt());
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), array}}}};
}

// A page call as the trace shows it: an opening by its lesson code, a change by its items.
QString shortCall(const QString &name, const QString &text)
{
    // Absent keys read as empty objects and strings, so an unexpected payload gives an odd trace
    // line and no failure here.
    const QJsonObject payload = QJsonDocument::fromJson(text.toUtf8()).object();
    if (name == QLatin1String(Protocol::AddedCall)) {
        // An opening and an add share one call name; only the opening carries a layout, so that
        // key tells them apart.
        if (payload.contains(QStringLiteral("layout")))
            return QStringLiteral("opening ")
                   + payload.value("data").toObject().value("data").toObject().value("lessonCode").toString();
        const QJsonObject snapshot = payload.value("data").toObject().value("data").toObject();
        return snapshot.contains("lessonCode") ? QStringLiteral("add ") + snapshot.value("lessonCode").toString()
                                               : QStringLiteral("add {}");
    }
    if (name == QLatin1String(Protocol::ChangedCall))
        return QStringLiteral("change ") + jsonText(payload.value("items").toArray());
    // A call of any other name is shown as a removal too.
    return QStringLiteral("removed");
}

// A Qt message handler is a plain function and carries no object, so the current trace is reached
// through this pointer. It is null when no Rig exists, and there can be only one Rig at a time.
QStringList *s_trace = nullptr;

// The plugin's own diagnostics join the trace; the contract's lines do not.
void traceDiagnostics(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (s_trace && context.category && qstrcmp(context.category, "tamsel.plugin") == 0)
        s_trace->append(QStringLiteral("log ") + message);
}

// Deriving from QObject gives the connections a receiver, so they end with the Rig.
class Rig : public QObject
{
public:
    Rig()
    {
        // A token request is followed by a new address: a new document.
        host.onRequest = [this] {
            // The request does not name its window, so the one addressed by the running step is
            // taken. The line is written first, to stand before whatever the hook causes.
            trace.append(QStringLiteral("token ") + m_current);
            newDocument(windows[m_current]);
            runHook(QStringLiteral("getToken"), m_current);
        };
        plugin = new TamselPlugin;
        plugin->m_pHost = &host;
        plugin->init();
        connect(plugin, &IToolPlugin::widgetShowed, this, [this](QWidget *window) {
            // Adopting comes before the hook, so that a hook's step already finds the window under
            // its name.
            adopt(QStringLiteral("T"), window);
            runHook(QStringLiteral("widgetShowed"), QStringLiteral("T"));
        });
        connect(plugin, &IToolPlugin::started, this,
                [this](QWidget *window) { runHook(QStringLiteral("started"), nameOf(window)); });
        connect(plugin, &IToolPlugin::dataSended, this, [this](QWidget *window, const QJsonObject &snapshot) {
            if (!m_quiet)
                trace.append(QStringLiteral("sent %1 %2").arg(nameOf(window), jsonText(snapshot.value("items").toArray())));
        });
        connect(plugin, &IToolPlugin::dataRequested, this, [this](QWidget *window, const QJsonObject &) {
            trace.append(QStringLiteral("removal asked ") + nameOf(window));
        });
        // Tracing begins after init, which keeps messages logged during setup out of the trace.
        s_trace = &trace;
        m_previousHandler = qInstallMessageHandler(traceDiagnostics);
    }
    ~Rig() override
    {
        // The handler goes first, so that messages during teardown no longer reach the trace. The
        // plugin and the windows may have been deleted by a step already, and then the pointers
        // are null and the deletes do nothing.
        qInstallMessageHandler(m_previousHandler);
        s_trace = nullptr;
        delete plugin.data();
        for (auto &window : windows)
            delete window.second.view.data();
    }

    void run(const QString &step)
    {
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("on")) {
            // "on <event> <window>: <step>" runs the step once, inside that event.
            const int colon = step.indexOf(QLatin1Char(':'));
            // Splits at the first colon only, so hooks can be nested: "on invoked S: on invoked S:
            // change S 2" keeps "on invoked S: change S 2", which becomes a hook of its own when
            // it runs.
            m_hooks.push_back({words.value(1), words.value(2).remove(QLatin1Char(':')), step.mid(colon + 1).trimmed()});
            return;
        }
        const QString action = words.value(0);
        const QString name = words.value(1);
        const QStringList rest = words.mid(2);
        // Set before the action, because a token request may come from within it.
        m_current = name;
        // Creates the entry if the name is new. References into a map stay valid when others are
        // added, so w survives hooks that bring in windows.
        Window &w = windows[name];
        if (action == QLatin1String("start")) {
            // The window arrives through widgetShowed and is adopted as T, so scripts must use
            // that name.
            plugin->start();
        } else if (action == QLatin1String("create")) {
            adopt(name, plugin->createWidget());
        } else if (action == QLatin1String("add")) {
            plugin->recvData(w.view, addMessage(rest.value(0)));
        } else if (action == QLatin1String("change")) {
            plugin->recvData(w.view, changeMessage(rest));
        } else if (action == QLatin1String("ready")) {
            // Marked before the signal, since the plugin makes its page calls while handling it
            // and those must not count as dropped.
            w.reported = true;
            emit w.view->sig_ready(rest.isEmpty() ? QJsonObject()
                                                  : QJsonObject{{QStringLiteral("lessonCode"), rest.value(0)}});
        } else if (action == QLatin1String("reload")) {
            // The plugin is told nothing here; it learns of the new document only from the next
            // ready report.
            newDocument(w);
        } else if (action == QLatin1String("write")) {
            emit w.view->sig_business(QLatin1String(Protocol::ChangedEvent),
                                      QJsonObject{{QStringLiteral("items"), changeMessage(rest)
                                                                                .value("data").toObject().value("items")}},
                                      QString());
        } else if (action == QLatin1String("close")) {
            plugin->closeWidget(w.view);
        } else if (action == QLatin1String("remove")) {
            emit w.view->sig_business(QLatin1String(Protocol::RemovedEvent), QJsonObject(), QString());
        } else if (action == QLatin1String("deep")) {
            // The enclosing object adds a level of its own, so one less is asked for: 1024 wraps a
            // nest of 1023.
            plugin->recvData(w.view, QJsonObject{{QStringLiteral("data"), nestedJson(rest.value(0).toInt() - 1)}});
        } else if (action == QLatin1String("deepready")) {
            w.reported = true;
            emit w.view->sig_ready(nestedJson(rest.value(0).toInt()));
        } else if (action == QLatin1String("empty")) {
            plugin->recvData(w.view, QJsonObject());
        } else if (action == QLatin1String("delete")) {
            if (name == QLatin1String("plugin"))
                delete plugin.data();
            else
                delete w.view.data();
        } else if (action == QLatin1String("thread")) {
            fromWorkerThread(w, rest.value(0).toInt());
        } else if (action == QLatin1String("threadclose")) {
            // A worker delivers a change and then closes the window.
            std::unique_ptr<QThread> worker(QThread::create([this, view = w.view.data()] {
                plugin->recvData(view, changeMessage({QStringLiteral("1")}));
                plugin->closeWidget(view);
            }));
            worker->start();
            worker->wait();
            // While this thread waited, the worker's calls could only be queued; they are handled
            // here, in order.
            QCoreApplication::sendPostedEvents();
        } else if (action == QLatin1String("events")) {
            QCoreApplication::sendPostedEvents();
            // Deferred deletions are not delivered by the general call outside an event loop, so
            // they are asked for by type.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QStringList trace;
    FakeHost host;
    QPointer<TamselPlugin> plugin;

private:
    struct Window
    {
        QPointer<PluginWebView> view;
        // Rises with each token request or reload, and is the number after # in the trace.
        int document = 0;
        // Belongs to the current document and is cleared with each new one.
        bool reported = false;
    };
    // A step waiting for an event; it is used once, and an empty window name matches every window.
    struct Hook
    {
        QString event;
        QString window;
        QString step;
    };

    QString nameOf(const QObject *view) const
    {
        for (const auto &window : windows) {
            if (window.second.view == view)
                return window.first;
        }
        return QStringLiteral("?");
    }

    void newDocument(Window &w)
    {
        ++w.document;
        w.reported = false;
    }

    void adopt(const QString &name, QWidget *widget)
    {
        Window &w = windows[name];
        w.view = qobject_cast<PluginWebView *>(widget);
        // A widget of another kind, or none, leaves the entry without a view and unconnected.
        if (!w.view)
            return;
        w.document = 0;
        w.reported = false;
        PluginWebView *view = w.view;
        // Captures the name and looks the window up at each call, so the line shows the document
        // current at that moment.
        connect(view, &PluginWebView::sig_invoked, this, [this, name](const QString &call, const QString &text) {
            const Window &target = windows[name];
            trace.append(QStringLiteral("%1#%2 %3%4").arg(name).arg(target.document)
                             .arg(target.reported ? QString() : QStringLiteral("dropped "), shortCall(call, text)));
            runHook(QStringLiteral("invoked"), name);
        });
        connect(view, &PluginWebView::sig_received, this, [this, name](const QJsonObject &) {
            // The direct connection runs this in the emitting thread, which is how a delivery on
            // the wrong thread is noticed. Only the counter is touched there, as the trace and
            // hooks belong to the Rig's thread.
            if (QThread::currentThread() != thread()) {
                ++m_offThread;
                return;
            }
            runHook(QStringLiteral("received"), name);
        }, Qt::DirectConnection);
        connect(view, &QObject::destroyed, this, [this, name] { trace.append(QStringLiteral("gone ") + name); });
    }

    void runHook(const QString &event, const QString &window)
    {
        for (auto it = m_hooks.begin(); it != m_hooks.end(); ++it) {
            if (it->event == event && (it->window.isEmpty() || it->window == window)) {
                // The step is copied and the hook erased before it runs, because the step may add
                // hooks, which would invalidate the iterator, or raise the same event again.
                const QString step = it->step;
                m_hooks.erase(it);
                // The step changes the current window, but the interrupted action may still
                // request a token for its own, so the name is put back.
                const QString current = m_current;
                run(step);
                m_current = current;
                return;
            }
        }
    }

    // The host delivers changes from a worker thread while its GUI thread drives the
    // same window.
    void fromWorkerThread(Window &w, int count)
    {
        std::unique_ptr<QThread> worker(QThread::create([this, view = w.view.data(), count] {
            for (int i = 1; i <= count; ++i)
                plugin->recvData(view, changeMessage({QString::number(i)}));
        }));
        worker->start();
        // Meanwhile the page writes, which sets the same window's properties here.
        m_quiet = true;
        while (!worker->isFinished())
            emit w.view->sig_business(QLatin1String(Protocol::ChangedEvent),
                                      QJsonObject{{QStringLiteral("items"), QJsonArray{0}}}, QString());
        m_quiet = false;
        worker->wait();
        if (m_offThread > 0)
            trace.append(QStringLiteral("%1 deliveries handled off the plugin's thread").arg(m_offThread.load()));
        // Runs what the worker queued, with both threads done with the window.
        QCoreApplication::sendPostedEvents();
    }

    std::map<QString, Window> windows;
    std::vector<Hook> m_hooks;
    QString m_current;
    bool m_quiet = false;
    // Atomic because worker threads raise it while this thread may read it.
    std::atomic<int> m_offThread{0};
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

class tst_Delivery : public QObject
{
    Q_OBJECT

private slots:
    void lesson_data();
    void lesson();
};

void tst_Delivery::lesson_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("trace");

    // The plugin still takes the reloaded page for ready, so change 2 is lost on document 2. The
    // next report brings the add and all changes so far, [1,2], and after that change 3 travels
    // alone.
    QTest::newRow("student page reloads itself")
        << QStringList{"create S", "add S L1", "ready S", "change S 1", "reload S", "change S 2", "ready S",
                       "change S 3"}
        << QStringList{"token S", "S#1 add L1", "S#1 change [1]", "S#2 dropped change [2]", "S#2 add L1",
                       "S#2 change [1,2]", "S#2 change [3]"};
    // A second add starts the list afresh, so the page gets [1,2] and not [1,2,1,2].
    QTest::newRow("lesson delivered again while the page loads")
        << QStringList{"create S", "add S L1", "change S 1", "change S 2", "add S L1", "change S 1",
                       "change S 2", "ready S"}
        << QStringList{"token S", "token S", "S#2 add L1", "S#2 change [1,2]"};
    // The page's own 9 goes to the host but does not join the changes replayed to it.
    QTest::newRow("student writes before it reports ready")
        << QStringList{"create S", "add S L1", "change S 1", "write S 9", "ready S"}
        << QStringList{"token S", "sent S [9]", "S#1 add L1", "S#1 change [1]"};
    QTest::newRow("teacher page not ready when an answer arrives")
        << QStringList{"start T", "change T 5", "ready T K", "reload T", "change T 6", "ready T K"}
        << QStringList{"token T", "T#1 opening K", "T#1 change [5]", "T#2 dropped change [6]", "T#2 opening K",
                       "T#2 change [5,6]"};
    // The add asks for another token while the first report is being handled, so the opening waits
    // for document 2 to report.
    QTest::newRow("add delivered inside started")
        << QStringList{"start T", "on started T: add T L2", "ready T K", "change T 5", "ready T K"}
        << QStringList{"token T", "token T", "T#2 opening K", "T#2 change [5]"};
    // Host messages and ready reports are refused after closing, while a removal asked for by the
    // page still goes through.
    QTest::newRow("closed window takes nothing more")
        << QStringList{"create S", "add S L1", "ready S", "close S", "change S 1", "add S L2", "ready S",
                       "remove S", "events"}
        << QStringList{"token S", "S#1 add L1", "S#1 removed", "log ignored a host message for a closed window",
                       "log ignored a host message for a closed window",
                       "log ignored a ready report from a closed window", "removal asked S", "gone S"};
    QTest::newRow("window asked for removal takes nothing more")
        << QStringList{"create S", "add S L1", "ready S", "remove S", "change S 1", "close S", "events"}
        << QStringList{"token S", "S#1 add L1", "removal asked S", "log ignored a host message for a closed window",
                       "log closeWidget for a window that is closed already", "gone S"};
    // The window dies in the add call, so the held change must not follow it.
    QTest::newRow("window deleted inside a page call")
        << QStringList{"create S", "add S L1", "change S 1", "on invoked S: delete S", "ready S", "change S 2"}
        << QStringList{"token S", "S#1 add L1", "gone S"};
    // The window is gone before a token was needed, so none is requested.
    QTest::newRow("window deleted inside handleReceivedData")
        << QStringList{"create S", "on received S: delete S", "add S L1", "change S 2"}
        << QStringList{"gone S"};
    QTest::newRow("plugin deleted inside widgetShowed")
        << QStringList{"on widgetShowed T: delete plugin", "start T"}
        << QStringList();
    QTest::newRow("plugin deleted inside getToken")
        << QStringList{"create S", "on getToken S: delete plugin", "add S L1"}
        << QStringList{"token S"};
    // The boundary lies between 1025, which is refused, and 1024, which is handled as an add and
    // so requests a token.
    QTest::newRow("host message nested too deep")
        << QStringList{"create S", "add S L1", "ready S", "deep S 5000", "deep S 1025", "deep S 1024"}
        << QStringList{"token S", "S#1 add L1",
                       "log refused a host message nested deeper than 1024 levels as a page receives it",
                       "log refused a host message nested deeper than 1024 levels as a page receives it", "token S"};
    // The refused report does not use up the pending add; the next one delivers it.
    QTest::newRow("ready report nested too deep")
        << QStringList{"create S", "add S L1", "deepready S 4000", "ready S"}
        << QStringList{"token S", "log refused a ready report nested deeper than 1024 levels", "S#1 add L1"};
    QTest::newRow("empty message is no add")
        << QStringList{"create S", "add S L1", "empty S", "ready S"}
        << QStringList{"token S", "log ignored a host message with neither \"type\" nor \"data\"", "S#1 add L1"};
    // The first hook fires on the add call and only arms the second, which fires on the catch-up
    // call and delivers change 2 there. It must come once, after [1].
    QTest::newRow("change delivered inside the catch-up call")
        << QStringList{"create S", "add S L1", "change S 1", "on invoked S: on invoked S: change S 2", "ready S"}
        << QStringList{"token S", "S#1 add L1", "S#1 change [1]", "S#1 change [2]"};
    QTest::newRow("change then close from a worker thread")
        << QStringList{"create S", "add S L1", "ready S", "threadclose S"}
        << QStringList{"token S", "S#1 add L1", "S#1 change [1]", "S#1 removed"};
    // All 2000 changes have to be in the list once and in order, although the page was writing to
    // the same window meanwhile.
    QTest::newRow("changes from a worker thread")
        << QStringList{"create S", "add S L1", "thread S 2000", "ready S"}
        << QStringList{"token S", QStringLiteral("S#1 add L1"),
                       "S#1 change [" + [] {
                           QStringList all;
                           for (int i = 1; i <= 2000; ++i)
                               all << QString::number(i);
                           return all.join(QLatin1Char(','));
                       }() + "]"};
}

void tst_Delivery::lesson()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, trace);

    Rig rig;
    for (const QString &step : qAsConst(steps))
        rig.run(step);
    // The whole trace is compared, so a surplus call fails as much as a lost one. The Rig is still
    // alive, so lines from its teardown are not included.
    QCOMPARE(rig.trace, trace);
}

QTEST_MAIN(tst_Delivery)
#include "tst_delivery.moc"
