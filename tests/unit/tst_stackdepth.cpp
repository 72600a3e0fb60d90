// Host input of any depth on the smallest stack a host gives its GUI thread: 1 MiB, the
// main thread's default on Windows. The whole suite runs on a thread of that size, so
// that a recursion as deep as the host nests a value overflows it here.
#include "logcapture.h"
#include "pluginfixture.h"

#include <QApplication>
#include <QThread>
#include <QtTest>

namespace {

constexpr uint StackSize = 1024 * 1024;

enum class Shape { Arrays, Objects };

// A value of levels nested containers, the outermost counted as one, with leaf at the
// bottom. Each call builds its own, sharing nothing with another.
QJsonValue deepValue(Shape shape, int levels, const QJsonValue &leaf)
{
    QJsonValue value = leaf;
    for (int level = 0; level < levels; ++level) {
        if (shape == Shape::Arrays)
            value = QJsonArray{value};
        else
            value = QJsonObject{{QStringLiteral("v"), value}};
    }
    return value;
}

// Frees a deep value from the outside in: dropped whole, its containers would be freed
// one inside the other, a recursion as deep as the value.
void dismantle(QJsonValue value)
{
    while (value.isArray() || value.isObject()) {
        const QJsonValue inner = value.isArray() ? value.toArray().at(0) : value.toObject().value(QStringLiteral("v"));
        value = inner;
    }
}

QJsonObject changeOf(const QJsonValue &items)
{
    return QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", items}}}};
}

QJsonObject addOf(const QJsonValue &data)
{
    return QJsonObject{{"type", "add"}, {"data", data}};
}

const QJsonObject FirstAdd = jsonObject(R"({"data":{"data":{"lessonCode":"L1"}},"type":"add"})");

} // namespace

class tst_StackDepth : public QObject
{
    Q_OBJECT

private slots:
    void runsOnTheSmallStack();
    void changeToTwoWindows_data();
    void changeToTwoWindows();
    void addTwiceToAWindow_data();
    void addTwiceToAWindow();
    void pageReports_data();
    void pageReports();
    void tokenReplyUser_data();
    void tokenReplyUser();
};

void tst_StackDepth::runsOnTheSmallStack()
{
    QCOMPARE(QThread::currentThread()->stackSize(), StackSize);
}

void tst_StackDepth::changeToTwoWindows_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("sameLeaf");
    QTest::addColumn<bool>("taken");

    // The items' array counts as one of the 1,023 levels a change's items may take.
    for (const int shape : {int(Shape::Arrays), int(Shape::Objects)}) {
        const char *name = shape == int(Shape::Arrays) ? "arrays" : "objects";
        QTest::newRow(qPrintable(QStringLiteral("%1, as deep as a page takes").arg(name))) << shape << 1022 << true << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, one level deeper").arg(name))) << shape << 1023 << true << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, 10,000 levels").arg(name))) << shape << 10000 << true << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, 100,000 levels").arg(name))) << shape << 100000 << true << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, 100,000 levels differing at the leaf").arg(name)))
            << shape << 100000 << false << false;
    }
}

// The same change built twice apart, delivered to two ready windows before the event loop
// runs, as an adversarial host may: each is written, or refused, on its own.
void tst_StackDepth::changeToTwoWindows()
{
    QFETCH(int, shape);
    QFETCH(int, levels);
    QFETCH(bool, sameLeaf);
    QFETCH(bool, taken);

    PluginFixture fixture;
    PluginWebView *first = fixture.openReadyStudent(FirstAdd);
    PluginWebView *second = fixture.openReadyStudent(FirstAdd);
    PageCalls firstCalls(first);
    PageCalls secondCalls(second);

    QJsonValue one = QJsonArray{deepValue(Shape(shape), levels, 1)};
    QJsonValue other = QJsonArray{deepValue(Shape(shape), levels, sameLeaf ? 1 : 2)};
    {
        LogCapture log;
        fixture.plugin.recvData(first, changeOf(one));
        fixture.plugin.recvData(second, changeOf(other));
        const QStringList refusals =
            log.lines.filter(QStringLiteral("refused a host message nested deeper than 1024 levels"));
        QCOMPARE(refusals.size(), taken ? 0 : 2);
    }
    QCOMPARE(firstCalls.count(), taken ? 1 : 0);
    QCOMPARE(secondCalls.count(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(firstCalls.all(), secondCalls.all());
    QCoreApplication::processEvents();
    dismantle(std::exchange(one, QJsonValue()));
    dismantle(std::exchange(other, QJsonValue()));
}

void tst_StackDepth::addTwiceToAWindow_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("taken");

    // An add reaches the page whole: its data may take 1,023 of the page's 1,024 levels.
    QTest::newRow("as deep as a page takes") << 1023 << true;
    QTest::newRow("10,000 levels") << 10000 << false;
    QTest::newRow("100,000 levels") << 100000 << false;
}

// An add built twice apart, to the same window: the second replaces the first, which Qt
// compares with it where a property is set.
void tst_StackDepth::addTwiceToAWindow()
{
    QFETCH(int, levels);
    QFETCH(bool, taken);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    QJsonValue one = deepValue(Shape::Objects, levels, 1);
    QJsonValue other = deepValue(Shape::Objects, levels, 1);
    {
        LogCapture log;
        fixture.plugin.recvData(view, addOf(one));
        fixture.plugin.recvData(view, addOf(other));
        QCOMPARE(fixture.host.requests.size(), taken ? 2 : 0);
        emit view->sig_ready(QJsonObject());
    }
    QCOMPARE(view->property("Message").isValid(), taken);
    delete view;
    dismantle(std::exchange(one, QJsonValue()));
    dismantle(std::exchange(other, QJsonValue()));
}

void tst_StackDepth::pageReports_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("taken");

    QTest::newRow("as deep as a page sends") << 1023 << true;
    QTest::newRow("10,000 levels") << 10000 << false;
}

// What the page reports, on the teacher's side: a ready report that is logged, and a change
// whose items go to the host; a page's own parser takes 1,024 levels.
void tst_StackDepth::pageReports()
{
    QFETCH(int, levels);
    QFETCH(bool, taken);

    PluginFixture fixture;
    PluginWebView *teacher = fixture.startTeacher();
    QSignalSpy sent(&fixture.plugin, &IToolPlugin::dataSended);
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);
    QJsonValue report = deepValue(Shape::Objects, levels - 1, 1);
    QJsonValue items = deepValue(Shape::Arrays, levels - 2, 1);
    {
        LogCapture log;
        emit teacher->sig_ready(QJsonObject{{"lessonCode", "L1"}, {"deep", report}});
        emit teacher->sig_business("onSomethingChanged", QJsonObject{{"items", QJsonArray{items}}}, QString());
        emit teacher->sig_business("onSomethingChanged", QJsonObject{{"items", QJsonArray{items}}}, QString());
    }
    QCOMPARE(started.count(), taken ? 1 : 0);
    QCOMPARE(sent.count(), 2);
    sent.clear();
    delete teacher;
    dismantle(std::exchange(report, QJsonValue()));
    dismantle(std::exchange(items, QJsonValue()));
}

void tst_StackDepth::tokenReplyUser_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("taken");

    QTest::newRow("as deep as the plugin takes") << 1024 << true;
    QTest::newRow("one level deeper") << 1025 << false;
    QTest::newRow("100,000 levels") << 100000 << false;
}

// The host's token reply carries the user as an object, which goes into the portal's
// address and onto the window: built apart twice, for the same window opened twice.
void tst_StackDepth::tokenReplyUser()
{
    QFETCH(int, levels);
    QFETCH(bool, taken);

    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    QJsonValue one = deepValue(Shape::Objects, levels - 1, 1);
    QJsonValue other = deepValue(Shape::Objects, levels - 1, 1);
    {
        LogCapture log;
        fixture.host.reply = QJsonObject{{"token", "t"}, {"user", QJsonObject{{"v", one}}}};
        fixture.plugin.recvData(view, FirstAdd);
        fixture.host.reply = QJsonObject{{"token", "t"}, {"user", QJsonObject{{"v", other}}}};
        fixture.plugin.recvData(view, FirstAdd);
        fixture.host.reply = QJsonObject();
        const QString refusal = QStringLiteral("ignored the host's \"user\": it is nested deeper than 1024 levels");
        QCOMPARE(log.lines.count(refusal), taken ? 0 : 2);
    }
    QCOMPARE(view->property("participant").toJsonObject().isEmpty(), !taken);
    QCOMPARE(view->url().contains(QLatin1String("user=%7B%7D")), !taken);
    delete view;
    dismantle(std::exchange(one, QJsonValue()));
    dismantle(std::exchange(other, QJsonValue()));
}

int main(int argc, char *argv[])
{
    int status = 1;
    // The application and every test on the small stack: the plugin's operations belong
    // to the thread its windows live on.
    QThread *runner = QThread::create([&] {
        QApplication app(argc, argv);
        tst_StackDepth test;
        QTEST_SET_MAIN_SOURCE_PATH
        status = QTest::qExec(&test, argc, argv);
    });
    runner->setStackSize(StackSize);
    runner->start();
    runner->wait();
    delete runner;
    return status;
}

#include "tst_stackdepth.moc"
