// Ten thousand windows opened, driven and removed: none may stay behind, and the heap
// must come back to where it was.
#include "fakehost.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QApplication>
#include <QJsonArray>
#include <QPointer>
#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
#  define TAMSEL_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define TAMSEL_ASAN 1
#  endif
#endif
#if defined(__GLIBC__) && !defined(TAMSEL_ASAN)
#  include <malloc.h>
#endif

namespace {

constexpr int Windows = 10000;
constexpr int WarmUpWindows = 3000;
// Windows open at the same time; deletions run after each batch.
constexpr int Batch = 100;
// Qt's own caches may settle a little; a leak of a few bytes a window is far above this.
constexpr qint64 HeapTolerance = 64 * 1024;

enum class Removal { ByPage, ByHost };

} // namespace

Q_DECLARE_METATYPE(Removal)

namespace {

// Bytes in use on the heap, or -1 where that cannot be read. Under AddressSanitizer
// malloc is the sanitizer's, whose count steps up as its own caches grow; there
// LeakSanitizer checks at exit instead.
qint64 heapInUse()
{
#if defined(__GLIBC__) && !defined(TAMSEL_ASAN)
    return qint64(mallinfo2().uordblks);
#else
    return -1;
#endif
}

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

const QJsonObject AddMessage{
    {QStringLiteral("type"), QStringLiteral("add")},
    {QStringLiteral("data"),
     QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("lessonCode"), QStringLiteral("L-1")}}},
                 {QStringLiteral("title"), QStringLiteral("Quiz")},
                 {QStringLiteral("items"), QJsonArray()}}},
};

QJsonObject changeMessage(int n)
{
    const QJsonArray items{QJsonObject{{QStringLiteral("n"), n}}, QJsonObject{{QStringLiteral("n"), n + 1}}};
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("change")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), items}}},
    };
}

} // namespace

class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowsComeAndGo_data();
    void windowsComeAndGo();

private:
    struct Traffic
    {
        int pageCalls = 0;
        int sent = 0;
        int started = 0;
    };

    void round(bool teacher, Removal removal, int windows);
    PluginWebView *openWindow(bool teacher, int n);

    FakeHost m_host;
    TamselPlugin *m_plugin = nullptr;
    Traffic m_traffic;
};

void tst_Soak::init()
{
    m_host.reply = QJsonObject{{QStringLiteral("token"), QStringLiteral("t")}};
    m_plugin = new TamselPlugin;
    m_plugin->m_pHost = &m_host;
    m_plugin->init();
    connect(m_plugin, &IToolPlugin::dataSended, this, [this] { ++m_traffic.sent; });
    connect(m_plugin, &IToolPlugin::started, this, [this] { ++m_traffic.started; });
}

void tst_Soak::cleanup()
{
    delete m_plugin;
    m_plugin = nullptr;
}

PluginWebView *tst_Soak::openWindow(bool teacher, int n)
{
    PluginWebView *view = nullptr;
    if (teacher) {
        const auto shown = connect(m_plugin, &IToolPlugin::widgetShowed, [&view](QWidget *w) {
            view = qobject_cast<PluginWebView *>(w);
        });
        m_plugin->start();
        disconnect(shown);
    } else {
        view = qobject_cast<PluginWebView *>(m_plugin->createWidget());
    }
    connect(view, &PluginWebView::sig_invoked, this, [this] { ++m_traffic.pageCalls; });

    if (teacher) {
        emit view->sig_ready(QJsonObject{{QStringLiteral("lessonCode"), QStringLiteral("L-%1").arg(n)}});
    } else {
        m_plugin->recvData(view, AddMessage);
        m_plugin->recvData(view, changeMessage(n)); // waits for the page
        emit view->sig_ready(QJsonObject());
        m_plugin->recvData(view, changeMessage(n + 2)); // straight to the page
    }
    emit view->sig_business(QStringLiteral("onSomethingChanged"),
                            QJsonObject{{QStringLiteral("items"), QJsonArray{n}}}, QString());
    return view;
}

void tst_Soak::round(bool teacher, Removal removal, int windows)
{
    // Every route logs; thousands of lines would only slow the run down.
    const QtMessageHandler previous = qInstallMessageHandler(discardMessage);
    for (int first = 0; first < windows; first += Batch) {
        QList<QPointer<PluginWebView>> open;
        for (int n = first; n < first + Batch && n < windows; ++n)
            open.append(openWindow(teacher, n));
        for (const QPointer<PluginWebView> &view : qAsConst(open)) {
            if (removal == Removal::ByPage) {
                emit view->sig_business(QStringLiteral("onSomethingRemoved"), QJsonObject(), QString());
            } else {
                m_plugin->closeWidget(view);
                delete view.data();
            }
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_host.requests.clear();
    }
    qInstallMessageHandler(previous);
}

void tst_Soak::windowsComeAndGo_data()
{
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<Removal>("removal");
    // Page calls each window receives on its way, besides the removal.
    QTest::addColumn<int>("callsPerWindow");

    QTest::newRow("student windows, removed by their page") << false << Removal::ByPage << 3;
    QTest::newRow("student windows, closed and deleted by the host") << false << Removal::ByHost << 4;
    QTest::newRow("teacher windows, removed by their page") << true << Removal::ByPage << 1;
}

void tst_Soak::windowsComeAndGo()
{
    QFETCH(bool, teacher);
    QFETCH(Removal, removal);
    QFETCH(int, callsPerWindow);

    const int widgetsBefore = QApplication::allWidgets().size();
    round(teacher, removal, WarmUpWindows);
    const qint64 heapBefore = heapInUse();
    m_traffic = Traffic();

    round(teacher, removal, Windows);
    const qint64 heapAfter = heapInUse();

    QCOMPARE(m_traffic.sent, Windows);
    QCOMPARE(m_traffic.started, teacher ? Windows : 0);
    QCOMPARE(m_traffic.pageCalls, Windows * callsPerWindow);
    QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
    if (heapBefore < 0)
        QSKIP("the heap in use cannot be read in this build");
    qInfo("heap in use: %lld bytes before, %lld after %d windows", heapBefore, heapAfter, Windows);
    QVERIFY2(heapAfter - heapBefore <= HeapTolerance,
             qPrintable(QStringLiteral("the heap grew by %1 bytes").arg(heapAfter - heapBefore)));
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
