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
    void everyTokenOfTheWindowStaysHidden();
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
    // Each hidden token shortens what it stands for: the line fills up with them, and
    // the one at the bound shows as much of *** as fits, never a part of itself.
    QTest::newRow("secrets all along, one at the bound")
        << "SECRET" << QStringLiteral("SECRET").repeated(6000)
        << QStringLiteral("***").repeated(5461) + QStringLiteral("*\u2026 (3228 more characters)");
    QTest::newRow("surrogate pair across the bound")
        << QString() << cut.left(ViewLog::MaxLength - 1) + QStringLiteral("\U0001F600y")
        << cut.left(ViewLog::MaxLength - 1) + QStringLiteral("\u2026 (3 more characters)");
    // What a page writes of its own address in its console, through its own encoders.
    const QString secret = QStringLiteral("s!c \"t\u00e9\u20ac");
    QTest::newRow("secret JSON-escaped") << secret << R"(log {"t":"s!c \"té€"})" << R"(log {"t":"***"})";
    QTest::newRow("secret percent-encoded in lower case") << secret << "t=s%21c%20%22t%c3%a9%e2%82%ac" << "t=***";
    QTest::newRow("secret as encodeURIComponent writes it") << secret << "t=s!c%20%22t%C3%A9%E2%82%AC" << "t=***";
    QTest::newRow("secret form-encoded") << secret << "t=s%21c+%22t%C3%A9%E2%82%AC" << "t=***";
    QTest::newRow("secret as escape() writes it") << secret << "t=s%21c%20%22t%E9%u20AC" << "t=***";
    // The count is of the text as it came.
    QTest::newRow("secret beyond the bound")
        << "SECRET" << cut + "SECRET" << cut + QStringLiteral("\u2026 (6 more characters)");
}

void tst_ViewLog::lineHidesTheTokenAndIsBounded()
{
    QFETCH(QString, secret);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    ViewLog log;
    log.addSecret(secret);
    QCOMPARE(log.line(text), expected);
}

// A window given a new address still has documents of the old one that may write: the
// old token stays hidden, in its forms too, beside the new one.
void tst_ViewLog::everyTokenOfTheWindowStaysHidden()
{
    const QString first = QStringLiteral("old t\u00f6ken");
    const QString second = QStringLiteral("new-token");
    ViewLog log;
    log.addSecret(first);
    log.addSecret(second);
    log.addSecret(QString());
    QCOMPARE(log.line(QStringLiteral("a=old t\u00f6ken b=new-token c=old%20t%C3%B6ken d=old+t%c3%b6ken")),
             QStringLiteral("a=*** b=*** c=*** d=***"));
}

QTEST_MAIN(tst_ViewLog)
#include "tst_viewlog.moc"
