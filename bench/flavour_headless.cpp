// The engine-less flavour: no page is loaded, a page call ends at the view's
// sig_invoked, and a window's page reports ready when the view's signal is emitted.
#include "flavour.h"

#include "benchmarks.h"

#include "pluginwebview.h"
#include "tamselprotocol.h"

#include <QJsonObject>

namespace Flavour {

void prepare()
{
    // The windows are never shown: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool showReadyPage(PluginWebView *view)
{
    emit view->sig_ready(QJsonObject());
    return true;
}

void settle() {}

void registerBenchmarks()
{
    registerHostDeliveryBenchmarks();
    registerOversizedBenchmarks();
    registerPendingMessagesBenchmark();
    registerPageBusinessBenchmarks();
    registerPageReadyBenchmarks();
    registerPortalBenchmarks();
    registerLessonMemoryBenchmarks();
    registerWriterBenchmarks();
}

struct PageWatch::Private
{
    QString last;
    QMetaObject::Connection connection;
};

PageWatch::PageWatch(PluginWebView *view)
    : d(std::make_unique<Private>())
{
    d->connection = QObject::connect(view, &PluginWebView::sig_invoked,
                                     [this](const QString &, const QString &strText) { d->last = strText; });
}

PageWatch::~PageWatch()
{
    QObject::disconnect(d->connection);
}

bool PageWatch::took(const QString &text)
{
    return d->last == text;
}

// The view is the carrier of page calls: one that no plugin drives.
struct FloorPage::Private
{
    PluginWebView view;
    PageWatch watch{&view};
};

FloorPage::FloorPage()
    : d(std::make_unique<Private>())
{
}

FloorPage::~FloorPage() = default;

bool FloorPage::ready() const
{
    return true;
}

void FloorPage::call(const QString &text)
{
    d->view.invokeJS(QLatin1String(Protocol::ChangedCall), text);
}

bool FloorPage::took(const QString &text)
{
    return d->watch.took(text);
}

} // namespace Flavour
