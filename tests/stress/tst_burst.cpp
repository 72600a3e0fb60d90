// A burst of host changes for two student windows whose portals are re-opened and
// whose pages report ready late: every item must reach its own window's page once,
// in order, and never the other window's.
//
// The test keeps its own model of each page: an item sent while the page is ready is
// delivered to the page showing at that moment; one sent while it is loading waits
// and reaches the page after the stored add message when the page reports ready.
#include "fakehost.h"
#include "jsontext.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QtTest>

#include <random>

namespace {

constexpr int ChangeMessages = 1000;

const QString AddedCall = QStringLiteral("onSomethingAdded");
const QString ChangedCall = QStringLiteral("onSomethingChanged");

QString callLine(const QString &name, const QString &text)
{
    return name + QLatin1Char(' ') + text;
}

QString itemsText(const QJsonArray &items)
{
    return jsonText(QJsonObject{{QStringLiteral("items"), items}});
}

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// One window as the host and its page see it.
struct Page
{
    QString name;
    PluginWebView *view = nullptr;
    QStringList calls;     // what the page received
    QStringList expected;  // what the model says it must receive
    QStringList sentItems; // every item the host sent, in order
    QJsonArray pending;
    QJsonObject message;
    bool ready = false;
    int reloads = 0;
    int sentWhileReady = 0;
    int sentWhileLoading = 0;
};

} // namespace

class tst_Burst : public QObject
{
    Q_OBJECT

private slots:
    void everyItemReachesItsPageOnce_data();
    void everyItemReachesItsPageOnce();

private:
    void reopen(Page &page);
    void change(Page &page, int count, int *nextItem);
    void reportReady(Page &page);

    TamselPlugin *m_plugin = nullptr;
};

void tst_Burst::reopen(Page &page)
{
    ++page.reloads;
    page.message = QJsonObject{
        {QStringLiteral("type"), QStringLiteral("add")},
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("data"),
                      QJsonObject{{QStringLiteral("lessonCode"), page.name + QString::number(page.reloads)}}}}},
    };
    m_plugin->recvData(page.view, page.message);
    // The new address replaces the page: it waits until it reports ready.
    page.ready = false;
}

void tst_Burst::change(Page &page, int count, int *nextItem)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const QString item = page.name + QLatin1Char('-') + QString::number((*nextItem)++);
        items.append(item);
        page.sentItems.append(item);
    }
    m_plugin->recvData(page.view, QJsonObject{
        {QStringLiteral("type"), QStringLiteral("change")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), items}}},
    });
    if (page.ready) {
        ++page.sentWhileReady;
        page.expected.append(callLine(ChangedCall, itemsText(items)));
    } else {
        ++page.sentWhileLoading;
        for (const QJsonValue &item : qAsConst(items))
            page.pending.append(item);
    }
}

void tst_Burst::reportReady(Page &page)
{
    emit page.view->sig_ready(QJsonObject());
    page.expected.append(callLine(AddedCall, jsonText(page.message)));
    if (!page.pending.isEmpty())
        page.expected.append(callLine(ChangedCall, itemsText(page.pending)));
    page.pending = QJsonArray();
    page.ready = true;
}

void tst_Burst::everyItemReachesItsPageOnce_data()
{
    QTest::addColumn<unsigned>("seed");
    // Chances per step, in percent.
    QTest::addColumn<int>("reopenChance");
    QTest::addColumn<int>("readyChance");
    // Whether a page that is ready may report ready once more.
    QTest::addColumn<bool>("readyAgain");

    QTest::newRow("occasional reloads, pages ready soon") << 1u << 3 << 30 << false;
    QTest::newRow("frequent reloads") << 2u << 15 << 30 << false;
    QTest::newRow("pages slow to report ready") << 3u << 5 << 2 << false;
    QTest::newRow("pages reporting ready again while ready") << 4u << 5 << 20 << true;
}

void tst_Burst::everyItemReachesItsPageOnce()
{
    QFETCH(unsigned, seed);
    QFETCH(int, reopenChance);
    QFETCH(int, readyChance);
    QFETCH(bool, readyAgain);

    FakeHost host;
    host.reply = QJsonObject{{QStringLiteral("host"), false}};
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.init();
    m_plugin = &plugin;
    const QtMessageHandler previous = qInstallMessageHandler(discardMessage);

    Page pages[2];
    pages[0].name = QStringLiteral("A");
    pages[1].name = QStringLiteral("B");
    const auto closeAll = qScopeGuard([&pages, this] {
        for (Page &page : pages)
            delete page.view;
        m_plugin = nullptr;
    });
    for (Page &page : pages) {
        page.view = qobject_cast<PluginWebView *>(plugin.createWidget());
        connect(page.view, &PluginWebView::sig_invoked, this,
                [&page](const QString &name, const QString &text) { page.calls.append(callLine(name, text)); });
        reopen(page);
    }

    std::mt19937 random(seed);
    const auto chance = [&random](int percent) {
        return std::uniform_int_distribution<int>(0, 99)(random) < percent;
    };
    int nextItem = 0;
    int changes = 0;
    while (changes < ChangeMessages) {
        Page &page = pages[random() % 2];
        if (chance(reopenChance)) {
            reopen(page);
        } else if ((!page.ready || readyAgain) && chance(readyChance)) {
            reportReady(page);
        } else {
            change(page, 1 + int(random() % 3), &nextItem);
            ++changes;
        }
    }
    // The last reports: whatever still waits reaches its page now.
    for (Page &page : pages) {
        if (!page.ready)
            reportReady(page);
    }
    qInstallMessageHandler(previous);

    for (const Page &page : pages) {
        QCOMPARE(page.calls, page.expected);

        // Read back from the page's side alone: the items it was handed, in order.
        QStringList received;
        for (const QString &call : page.calls) {
            if (!call.startsWith(ChangedCall + QLatin1Char(' ')))
                continue;
            const QJsonArray items =
                jsonObject(call.mid(ChangedCall.size() + 1).toUtf8().constData()).value(QStringLiteral("items")).toArray();
            for (const QJsonValue &item : items)
                received.append(item.toString());
        }
        QCOMPARE(received, page.sentItems);
        // The burst really crossed reloads, with items sent both ways.
        QVERIFY(page.reloads > 1);
        QVERIFY(page.sentWhileReady > 0);
        QVERIFY(page.sentWhileLoading > 0);
    }
}

QTEST_MAIN(tst_Burst)
#include "tst_burst.moc"
