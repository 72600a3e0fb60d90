// The web engine flavour: each window shows a page of this program, and page calls
// cross the view's channel into that page; the floor's calls cross a bare channel
// into a page of their own.
#include "flavour.h"

#include "benchmarks.h"
#include "engineprocess.h"
#include "floorendpoint.h"
#include "pluginwebview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonObject>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace Flavour {

namespace {

constexpr int WaitMs = 15000;

// Runs the event loop until done() holds or the wait is over.
template<typename Done>
bool waitFor(Done &&done)
{
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    timer.start(1);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

void prepare()
{
    prepareEngineProcess();
}

void registerBenchmarks()
{
    registerHostDeliveryBenchmarks();
}

bool showReadyPage(PluginWebView *view)
{
    bool ready = false;
    // Connected after the plugin's own handler, which has answered the report by then.
    const QMetaObject::Connection connection =
        QObject::connect(view, &PluginWebView::sig_ready, [&ready] { ready = true; });
    view->resize(320, 240);
    view->show();
    view->setUrl(QStringLiteral("qrc:/bench/student.html"));
    waitFor([&ready] { return ready; });
    QObject::disconnect(connection);
    return ready;
}

void settle()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

struct PageWatch::Private
{
    int length = -1;
    QMetaObject::Connection connection;
};

PageWatch::PageWatch(PluginWebView *view)
    : d(std::make_unique<Private>())
{
    d->connection = QObject::connect(
        view, &PluginWebView::sig_business,
        [this](const QString &strName, const QJsonObject &objEvent, const QString &) {
            if (strName == QLatin1String("benchReceived"))
                d->length = objEvent.value(QLatin1String("length")).toInt(-1);
        });
}

PageWatch::~PageWatch()
{
    QObject::disconnect(d->connection);
}

bool PageWatch::took(const QString &text)
{
    return waitFor([&] { return d->length == text.size(); });
}

struct FloorPage::Private
{
    FloorEndpoint endpoint;
    QWebChannel channel;
    // Goes before the channel it uses.
    QWebEngineView view;
    bool listening = false;
    int length = -1;
};

FloorPage::FloorPage()
    : d(std::make_unique<Private>())
{
    d->channel.registerObject(QStringLiteral("floor"), &d->endpoint);
    d->view.page()->setWebChannel(&d->channel);
    QObject::connect(&d->endpoint, &FloorEndpoint::pageListening, [this] { d->listening = true; });
    QObject::connect(&d->endpoint, &FloorEndpoint::pageTook, [this](int length) { d->length = length; });
    d->view.resize(320, 240);
    d->view.show();
    d->view.load(QUrl(QStringLiteral("qrc:/bench/floor.html")));
    waitFor([this] { return d->listening; });
}

FloorPage::~FloorPage() = default;

bool FloorPage::ready() const
{
    return d->listening;
}

void FloorPage::call(const QString &text)
{
    emit d->endpoint.called(text);
}

bool FloorPage::took(const QString &text)
{
    return waitFor([&] { return d->length == text.size(); });
}

} // namespace Flavour
