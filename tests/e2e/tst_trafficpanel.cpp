// The traffic panel: a long row is one cut line in the list and whole, wrapped, in the
// detail pane; a payload too long to lay out is shown in part and copied whole.
#include "traffic/trafficlog.h"
#include "traffic/trafficmodel.h"
#include "traffic/trafficpanel.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

// Drives a TrafficPanel over a TrafficLog and checks what its list, its detail pane and its Copy
// button give back for payloads of growing length. Each test records one row, calls mark() and
// only then reads the panel. The list is read through the view's model; the pane shows the
// selected row, so selectLatest() has to come before detailText().
class tst_TrafficPanel : public QObject
{
    Q_OBJECT

private slots:
    void rowIsOneLineInTheList_data();
    void rowIsOneLineInTheList();
    void longRowIsWholeAndWrappedInThePane();
    void hugePayloadIsShownInPartAndCopiedWhole();

private:
    static QString listed(TrafficPanel &panel);
    static void copy(TrafficPanel &panel);
};

QString tst_TrafficPanel::listed(TrafficPanel &panel)
{
    QAbstractItemModel *model = panel.view()->model();
    // The row just recorded is expected last, hence rowCount() - 1; data() without a role asks for
    // the display text.
    return model->data(model->index(model->rowCount() - 1, TrafficModel::Payload)).toString();
}

void tst_TrafficPanel::copy(TrafficPanel &panel)
{
    for (QPushButton *button : panel.findChildren<QPushButton *>()) {
        // The button is found by its label: should that change, nothing is clicked and the
        // clipboard comparison is what fails.
        if (button->text() == QLatin1String("Copy"))
            button->click();
    }
}

void tst_TrafficPanel::rowIsOneLineInTheList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short") << "onSomethingAdded found no function" << "onSomethingAdded found no function";
    QTest::newRow("as long as the list shows") << QString(400, QLatin1Char('a')) << QString(400, QLatin1Char('a'));
    // The limit is 400 characters: 400 pass unchanged, 401 become the first 400 and an ellipsis.
    QTest::newRow("longer") << QString(401, QLatin1Char('a')) << QString(400, QLatin1Char('a')) + QStringLiteral("…");
    // A line break cuts too, however short the text: only the part before it is listed.
    QTest::newRow("of two lines") << "Uncaught Error: boom\n    at f (page.js:3)" << "Uncaught Error: boom…";
}

void tst_TrafficPanel::rowIsOneLineInTheList()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);

    TrafficLog log;
    TrafficPanel panel(&log);
    log.record(TrafficLog::Crossing::Problem, QStringLiteral("student 1"), QStringLiteral("console"), text);
    log.mark();
    QCOMPARE(listed(panel), shown);
}

void tst_TrafficPanel::longRowIsWholeAndWrappedInThePane()
{
    TrafficLog log;
    TrafficPanel panel(&log);
    // 26 characters and 3000 more, well past the 400 the list shows, so a pane fed with the list's
    // text would fail here.
    const QString text = QStringLiteral("onSomethingChanged threw: ") + QString(3000, QLatin1Char('x'));
    log.record(TrafficLog::Crossing::Problem, QStringLiteral("student 1"), QStringLiteral("call failed"), text);
    log.mark();
    QVERIFY(panel.selectLatest(QStringLiteral("student 1"), QStringLiteral("call failed")));
    QCOMPARE(panel.detailText(), text);
    QCOMPARE(panel.findChild<QPlainTextEdit *>()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void tst_TrafficPanel::hugePayloadIsShownInPartAndCopiedWhole()
{
    TrafficLog log;
    TrafficPanel panel(&log);
    // A 20 MB answer, as a student page may send one.
    const QString answer = QStringLiteral("{\"items\":[{\"answer\":\"") + QString(20 * 1000 * 1000, QLatin1Char('y'))
                           + QStringLiteral("\"}]}");
    log.record(TrafficLog::Crossing::PageToPlugin, QStringLiteral("student 1"), QStringLiteral("business onSomethingChanged"),
               answer);
    log.mark();
    QVERIFY(panel.selectLatest(QString(), QStringLiteral("business onSomethingChanged")));
    const QString shown = panel.detailText();
    QVERIFY(shown.startsWith(answer.left(TrafficPanel::ShownDetail)));
    // The answer is 21 + 20,000,000 + 4 characters long, so the notice must count 20,000,025 less
    // ShownDetail. A failure prints just the last 100 characters of the pane.
    QVERIFY2(shown.endsWith(QStringLiteral("… (%1 more characters: Copy takes the payload whole)")
                                .arg(answer.size() - TrafficPanel::ShownDetail)),
             qPrintable(shown.right(100)));
    copy(panel);
    QCOMPARE(QApplication::clipboard()->text(), answer);
}

QTEST_MAIN(tst_TrafficPanel)
#include "tst_trafficpanel.moc"
