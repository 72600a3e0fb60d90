// What a page can receive: how deep a value nests and how long a call's text is, both
// counted as the page sees them, so that what one page may send another can receive.
#include "logcapture.h"
#include "logline.h"
#include "pluginfixture.h"
#include "windowstate.h"

#include <QScopeGuard>
#include <QtTest>

namespace {

constexpr int MaxText = WindowState::MaxPageText;
constexpr int Mi = 1024 * 1024;

QJsonObject changeOf(const QJsonArray &items)
{
    return QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", items}}}};
}

// A change of one string item whose page text, {"items":["…"]}, is length characters.
QJsonObject changeOfLength(int length, QChar fill)
{
    return changeOf(QJsonArray{QString(length - 14, fill)});
}

const QJsonObject FirstAdd = jsonObject(R"({"data":{"data":{"lessonCode":"L1"}},"type":"add"})");

// A page call as the cases compare it: a long text by its head and its length.
QString shortCall(const QList<QVariant> &call)
{
    const QString text = call.at(1).toString();
    if (text.size() <= 200)
        return call.at(0).toString() + QLatin1Char(' ') + text;
    return QStringLiteral("%1 %2… (%3 characters)").arg(call.at(0).toString(), text.left(20)).arg(text.size());
}

QStringList shortCalls(const QSignalSpy &spy)
{
    QStringList calls;
    for (const QList<QVariant> &call : spy)
        calls << shortCall(call);
    return calls;
}

// The items of one {"items":["…","…"]} call, each string by its first character and its
// length, read in place.
QStringList itemsOf(const QString &text)
{
    QStringList items;
    const QStringRef inner = text.midRef(10, text.size() - 12);
    for (const QStringRef &item : inner.split(QLatin1Char(',')))
        items << QStringLiteral("%1:%2").arg(item.mid(1, 1)).arg(item.size() - 2);
    return items;
}

} // namespace

class tst_PageLimits : public QObject
{
    Q_OBJECT

private slots:
    void depthAsThePageReceives_data();
    void depthAsThePageReceives();
    void teacherChangeReachesStudents();
    void sizeOfOneMessage_data();
    void sizeOfOneMessage();
    void addOverTheLimitLeavesTheLesson();
    void teacherOpeningCall_data();
    void teacherOpeningCall();
    void waitingItemsInConsecutiveCalls_data();
    void waitingItemsInConsecutiveCalls();
};

void tst_PageLimits::depthAsThePageReceives_data()
{
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<bool>("taken");

    // An add reaches the page whole; a change as {"items":[...]}, one level less than the
    // message, whose data -> items puts the array a level deeper.
    QTest::newRow("add as deep as a page takes") << QJsonObject{{"data", nestedJson(1023)}} << true;
    QTest::newRow("add one level deeper") << QJsonObject{{"data", nestedJson(1024)}} << false;
    QTest::newRow("change reaching the page as deep as it takes") << changeOf(QJsonArray{nestedJson(1022)}) << true;
    QTest::newRow("change reaching the page one level deeper") << changeOf(QJsonArray{nestedJson(1023)}) << false;
    QTest::newRow("change with a part no page receives, as deep as its envelope")
        << QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", QJsonArray()}, {"x", nestedJson(1023)}}}}
        << true;
    QTest::newRow("change with a part no page receives, deeper")
        << QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", QJsonArray()}, {"x", nestedJson(1024)}}}}
        << false;
    QTest::newRow("change with a member beside its data, as deep as its envelope")
        << QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", QJsonArray()}}}, {"x", nestedJson(1024)}}
        << true;
    QTest::newRow("change with a member beside its data, deeper")
        << QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", QJsonArray()}}}, {"x", nestedJson(1025)}}
        << false;
    // As a host that passes the teacher's snapshot on relays it.
    QTest::newRow("snapshot change reaching the page one level deeper")
        << QJsonObject{{"type", "change"},
                       {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", "L1"}}},
                                            {"items", QJsonArray{nestedJson(1023)}},
                                            {"title", "Quick question"}}}}
        << false;
}

void tst_PageLimits::depthAsThePageReceives()
{
    QFETCH(QJsonObject, message);
    QFETCH(bool, taken);

    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(FirstAdd);
    emit view->sig_ready(QJsonObject());
    QSignalSpy received(view, &PluginWebView::sig_received);
    PageCalls calls(view);
    LogCapture log;
    fixture.plugin.recvData(view, message);

    const QString refusal = QStringLiteral("refused a host message nested deeper than 1024 levels as a page receives it");
    QCOMPARE(log.lines.contains(refusal), !taken);
    QCOMPARE(received.count(), taken ? 1 : 0);
    if (message.value("type") == QLatin1String("change")) {
        const QJsonObject call{{"items", message.value("data").toObject().value("items")}};
        QCOMPARE(calls.all(), taken ? QStringList{"onSomethingChanged " + jsonText(call)} : QStringList());
    } else {
        QCOMPARE(fixture.host.requests.size(), taken ? 2 : 1);
        QCOMPARE(view->property("Message").toJsonObject() == message, taken);
    }
}

// A change as deep as a teacher's page may send it, relayed as the dev host relays it:
// {"type":"change","data":<snapshot>} is one level deeper, and every student takes it.
void tst_PageLimits::teacherChangeReachesStudents()
{
    PluginFixture fixture;
    PluginWebView *teacher = fixture.startTeacher();
    emit teacher->sig_ready(QJsonObject{{"lessonCode", "L1"}});
    PluginWebView *student = fixture.openStudent(FirstAdd);
    emit student->sig_ready(QJsonObject());
    QObject::connect(&fixture.plugin, &IToolPlugin::dataSended, [&](QWidget *, const QJsonObject &snapshot) {
        fixture.plugin.recvData(student, QJsonObject{{"type", "change"}, {"data", snapshot}});
    });
    PageCalls calls(student);

    const QJsonObject event{{"items", QJsonArray{nestedJson(1022)}}};
    emit teacher->sig_business("onSomethingChanged", event, QString());

    QCOMPARE(calls.all(), QStringList{"onSomethingChanged " + jsonText(event)});
}

void tst_PageLimits::sizeOfOneMessage_data()
{
    QTest::addColumn<QChar>("fill");
    // The length of the page call's text, {"items":["…"]}, in characters.
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("quiet");

    // Characters are what the page and the channel count: é takes two bytes in UTF-8.
    QTest::newRow("17 Mi characters of é") << QChar(0xE9) << 17 * Mi + 14 << QString() << false;
    QTest::newRow("change exactly at the limit") << QChar(QLatin1Char('x')) << MaxText << QString() << false;
    // Past the limit by its last character, the change is written whole: the line says by how much.
    const QString oneOver = QStringLiteral("refused a change of %1 characters: a page takes at most %2 in one call")
                                .arg(MaxText + 1)
                                .arg(MaxText);
    QTest::newRow("change one character over") << QChar(QLatin1Char('x')) << MaxText + 1 << oneOver << false;
    QTest::newRow("change exactly at the limit, debug output off")
        << QChar(QLatin1Char('x')) << MaxText << QString() << true;
    QTest::newRow("change one character over, debug output off")
        << QChar(QLatin1Char('x')) << MaxText + 1 << oneOver << true;
    // Further past it the writing stops once past the limit, debug output on or off.
    const QString farOver =
        QStringLiteral("refused a change of more than %1 characters: a page takes at most %1 in one call").arg(MaxText);
    QTest::newRow("change far over") << QChar(QLatin1Char('x')) << MaxText + Mi << farOver << false;
    QTest::newRow("change far over, debug output off") << QChar(QLatin1Char('x')) << MaxText + Mi << farOver << true;
}

// A single change within the limit reaches the page now and in a later catch-up; one over
// it is refused with its line and reaches no page, now or later.
void tst_PageLimits::sizeOfOneMessage()
{
    QFETCH(QChar, fill);
    QFETCH(int, length);
    QFETCH(QString, line);
    QFETCH(bool, quiet);

    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(FirstAdd);
    fixture.plugin.recvData(view, changeOf(QJsonArray{1}));
    emit view->sig_ready(QJsonObject());
    QSignalSpy invoked(view, &PluginWebView::sig_invoked);
    LogCapture log;
    if (quiet)
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    fixture.plugin.recvData(view, changeOfLength(length, fill));
    const QStringList now = shortCalls(invoked);
    invoked.clear();
    // Another document of the portal reports ready: it is caught up.
    emit view->sig_ready(QJsonObject());
    const QStringList later = shortCalls(invoked);
    invoked.clear();

    // The long call as shortCall writes it, from the text before the item.
    auto withItem = [&](const QString &before) {
        const QString head = (before + QString(20, fill)).left(20);
        return QStringLiteral("onSomethingChanged %1… (%2 characters)").arg(head).arg(before.size() + length - 11);
    };
    const QString opening = "onSomethingAdded " + jsonText(FirstAdd);
    const QString first = R"(onSomethingChanged {"items":[1]})";
    if (!line.isEmpty()) {
        QVERIFY2(log.lines.contains(line), qPrintable(log.lines.join(QLatin1Char('\n')).left(2000)));
        const QStringList json = log.lines.filter(QRegularExpression(QStringLiteral("^json= ")));
        QCOMPARE(json.size(), quiet ? 0 : 1);
        if (!quiet) {
            // The message's head cut at the line's length, then what it leaves out: exactly,
            // or, where the writing stopped past the page's limit, more than what it left
            // out of that much.
            const int room = LogLine::MaxLength - 6;
            const QRegularExpressionMatch cut =
                QRegularExpression(QStringLiteral("^json= (.*)\u2026 \\((more than )?(\\d+) more characters\\)$"))
                    .match(json.constFirst());
            QVERIFY2(cut.hasMatch(), qPrintable(json.constFirst().right(60)));
            const QString before = QStringLiteral("{\"data\":{\"items\":[\"");
            QCOMPARE(cut.captured(1), (before + QString(room, fill)).left(room));
            // {"data":{"items":["…"]},"type":"change"} is 25 characters longer than the page's text.
            const qint64 leftOut = qint64(length) + 25 - room;
            const qint64 said = cut.captured(3).toLongLong();
            QCOMPARE(cut.capturedLength(2) > 0, line.contains(QLatin1String("more than")));
            if (cut.capturedLength(2) > 0)
                QVERIFY2(said < leftOut && said + room > MaxText, qPrintable(QString::number(said)));
            else
                QCOMPARE(said, leftOut);
        }
        QCOMPARE(now, QStringList());
        QCOMPARE(later, QStringList({opening, first}));
    } else if (length + 2 <= MaxText) {
        QCOMPARE(now, QStringList{withItem(R"({"items":[")")});
        QCOMPARE(later, QStringList({opening, withItem(R"({"items":[1,")")}));
    } else {
        // With the waiting item it would be too long for one call: it gets one of its own.
        QCOMPARE(now, QStringList{withItem(R"({"items":[")")});
        QCOMPARE(later, QStringList({opening, first, withItem(R"({"items":[")")}));
    }
}

// An add over the limit is refused: the window keeps its lesson, its address and its
// token, and a page that reports ready later gets that lesson.
void tst_PageLimits::addOverTheLimitLeavesTheLesson()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(FirstAdd);
    fixture.plugin.recvData(view, changeOf(QJsonArray{1}));
    const QString address = view->url();

    QJsonObject add = jsonObject(R"({"data":{"data":{"lessonCode":"L2"}},"pad":"","type":"add"})");
    const int length = MaxText + 1;
    add.insert("pad", QString(length - jsonText(add).size(), QLatin1Char('x')));
    LogCapture log;
    fixture.plugin.recvData(view, add);
    add = QJsonObject();

    QVERIFY(log.lines.contains(QStringLiteral("refused an add message of %1 characters: a page takes at most %2 in one call")
                                   .arg(length)
                                   .arg(MaxText)));
    QCOMPARE(fixture.host.requests.size(), 1);
    QCOMPARE(view->url(), address);
    QCOMPARE(view->property("Message").toJsonObject(), FirstAdd);
    QCOMPARE(view->property("LessonCode").toString(), "L1");
    PageCalls calls(view);
    emit view->sig_ready(QJsonObject());
    QCOMPARE(calls.all(), QStringList({"onSomethingAdded " + jsonText(FirstAdd), R"(onSomethingChanged {"items":[1]})"}));
}

void tst_PageLimits::teacherOpeningCall_data()
{
    QTest::addColumn<int>("over");

    QTest::newRow("exactly at the limit") << 0;
    QTest::newRow("one character over") << 1;
}

// The teacher's opening call holds the lesson code its page reported and the host's
// title: one that comes out longer than a page takes is refused with its line, and the
// host hears no started for it.
void tst_PageLimits::teacherOpeningCall()
{
    QFETCH(int, over);

    PluginFixture fixture;
    PluginWebView *teacher = fixture.startTeacher();
    QSignalSpy started(&fixture.plugin, &IToolPlugin::started);
    QSignalSpy invoked(teacher, &PluginWebView::sig_invoked);
    // The call's length with an empty code, then a code that makes it MaxText + over.
    emit teacher->sig_ready(QJsonObject{{"lessonCode", ""}});
    QCOMPARE(invoked.count(), 1);
    const int frame = invoked.takeFirst().at(1).toString().size();
    started.clear();

    const int length = MaxText + over;
    LogCapture log;
    emit teacher->sig_ready(QJsonObject{{"lessonCode", QString(length - frame, QLatin1Char('c'))}});

    const QString refusal = QStringLiteral("refused a teacher's opening call of %1 characters: a page takes at most %2 in one call")
                                .arg(length)
                                .arg(MaxText);
    QCOMPARE(log.lines.contains(refusal), over > 0);
    QCOMPARE(started.count(), over > 0 ? 0 : 1);
    QCOMPARE(invoked.count(), over > 0 ? 0 : 1);
    if (!over) {
        QCOMPARE(invoked.constFirst().at(0).toString(), "onSomethingAdded");
        QCOMPARE(invoked.constFirst().at(1).toString().size(), MaxText);
    }
    QVERIFY(teacher->property("EventData").isNull());
    QCOMPARE(teacher->property("LessonCode").toString().size(), over > 0 ? 0 : length - frame);
}

void tst_PageLimits::waitingItemsInConsecutiveCalls_data()
{
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("count");
    // The items of each catch-up call, each as its number and its length.
    QTest::addColumn<QList<QStringList>>("groups");

    auto items = [](int from, int to, int length) {
        QStringList list;
        for (int i = from; i < to; ++i)
            list << QStringLiteral("%1:%2").arg(i).arg(length);
        return list;
    };
    const int ascii = 7 * Mi;
    QTest::newRow("35 Mi characters in all")
        << QChar(QLatin1Char('x')) << ascii << 5 << QList<QStringList>{items(0, 4, ascii), items(4, 5, ascii)};
    // Two changes of 9 Mi characters take 36 Mi bytes: they still fit one call.
    const int accented = 9 * Mi;
    QTest::newRow("two-byte characters counted as characters")
        << QChar(0xE9) << accented << 2 << QList<QStringList>{items(0, 2, accented)};
}

// Waiting items that do not fit one call reach the page in consecutive calls, each
// within the limit: every item once, in order.
void tst_PageLimits::waitingItemsInConsecutiveCalls()
{
    QFETCH(QChar, fill);
    QFETCH(int, length);
    QFETCH(int, count);
    QFETCH(QList<QStringList>, groups);

    PluginFixture fixture;
    PluginWebView *view = fixture.openStudent(FirstAdd);
    for (int i = 0; i < count; ++i)
        fixture.plugin.recvData(view, changeOf(QJsonArray{QString::number(i) + QString(length - 1, fill)}));
    QList<QStringList> seen;
    QString opening;
    QObject::connect(view, &PluginWebView::sig_invoked, [&](const QString &name, const QString &text) {
        if (name == QLatin1String("onSomethingAdded")) {
            opening = text;
            return;
        }
        QVERIFY2(text.size() <= MaxText, qPrintable(QString::number(text.size())));
        seen << itemsOf(text);
    });
    emit view->sig_ready(QJsonObject());

    QCOMPARE(opening, jsonText(FirstAdd));
    QCOMPARE(seen, groups);
}

QTEST_MAIN(tst_PageLimits)
#include "tst_pagelimits.moc"
