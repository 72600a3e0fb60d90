// The view's log lines without an engine: the token hidden, lines bounded, and the
// engine-less library saying once why pages never load.
#include "logcapture.h"
#include "pluginwebview.h"
#include "viewlog.h"

#include <QtTest>

class tst_ViewLog : public QObject
{
    Q_OBJECT

private slots:
    // First: the notice is written once per process, for the first view made.
    void engineLessLibrarySaysSoOnce();
    void lineHidesTheTokenAndIsBounded_data();
    void lineHidesTheTokenAndIsBounded();
};

void tst_ViewLog::engineLessLibrarySaysSoOnce()
{
    LogCapture log;
    PluginWebView first;
    PluginWebView second;
    // Said at the first address, not when a view is made.
    QVERIFY(log.lines.isEmpty());
    first.setUrl(QStringLiteral("https://teacher.example/?token=t"));
    second.setUrl(QStringLiteral("https://student.example/?token=t"));
    QCOMPARE(log.lines, QStringList{QStringLiteral("PluginWebView: this library has no web engine, pages are never loaded")});
}

void tst_ViewLog::lineHidesTheTokenAndIsBounded_data()
{
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString cut(ViewLog::MaxLength, QLatin1Char('x'));
    QTest::newRow("no secret") << QString() << "a=1&token=" << "a=1&token=";
    QTest::newRow("secret as it is") << "s+c/t" << "at ?token=s+c/t&x s+c/t" << "at ?token=***&x ***";
    QTest::newRow("secret percent-encoded") << "s+c/t" << "?token=s%2Bc%2Ft#f" << "?token=***#f";
    QTest::newRow("non-ASCII secret encoded") << QStringLiteral("\u00e9t\u00e9") << "token=%C3%A9t%C3%A9" << "token=***";
    QTest::newRow("line at the bound") << QString() << cut << cut;
    QTest::newRow("line one longer") << QString() << cut + "y" << cut + QStringLiteral("\u2026 (1 more characters)");
    QTest::newRow("secret across the bound")
        << "SECRET" << cut.left(ViewLog::MaxLength - 3) + "SECRET tail"
        << cut.left(ViewLog::MaxLength - 3) + QStringLiteral("***\u2026 (5 more characters)");
    // Each hidden token shortens the head: the token that the read would split must not
    // show in part at its end.
    QTest::newRow("secrets all along, one split by the read")
        << "SECRET" << QStringLiteral("SECRET").repeated(3000)
        << QStringLiteral("***").repeated(2732) + QStringLiteral("\u2026 (1608 more characters)");
    QTest::newRow("secret beyond the bound")
        << "SECRET" << cut + "SECRET" << cut + QStringLiteral("\u2026 (3 more characters)");
}

void tst_ViewLog::lineHidesTheTokenAndIsBounded()
{
    QFETCH(QString, secret);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ViewLog log;
    log.setSecret(secret);
    QCOMPARE(log.line(text), expected);
}

QTEST_MAIN(tst_ViewLog)
#include "tst_viewlog.moc"
