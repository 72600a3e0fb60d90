// What the dev host shows and keeps of the traffic: the panel, the printed traffic and
// a recording hold no form of the classroom's token.
#include "traffic/trafficlog.h"
#include "traffic/trafficrecorder.h"

#include <QtTest>

class tst_Traffic : public QObject
{
    Q_OBJECT

private slots:
    void trafficHidesTheToken_data();
    void trafficHidesTheToken();
};

void tst_Traffic::trafficHidesTheToken_data()
{
    QTest::addColumn<QString>("text");

    // Forms a page writes of the token it read from its address, then reports or sends
    // back as an item.
    QTest::newRow("as it is") << R"(tk "a\b"! ü€)";
    QTest::newRow("JSON-escaped, as in a payload") << R"(tk \"a\\b\"! ü€)";
    QTest::newRow("as the address has it") << "tk%20%22a%5Cb%22%21%20%C3%BC%E2%82%AC";
    QTest::newRow("percent-encoded in lower case") << "tk%20%22a%5cb%22%21%20%c3%bc%e2%82%ac";
    QTest::newRow("as encodeURIComponent writes it") << "tk%20%22a%5Cb%22!%20%C3%BC%E2%82%AC";
    QTest::newRow("form-encoded") << "tk+%22a%5Cb%22%21+%C3%BC%E2%82%AC";
    QTest::newRow("as escape() writes it") << "tk%20%22a%5Cb%22%21%20%FC%u20AC";
}

// The panel, the printed traffic and a recording show *** wherever a form of the token was.
void tst_Traffic::trafficHidesTheToken()
{
    QFETCH(QString, text);
    const QString token = QStringLiteral("tk \"a\\b\"! \u00fc\u20ac");

    TrafficLog log;
    log.setSecret(token);
    log.record(TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"), QStringLiteral("onSomethingChanged"),
               QStringLiteral("before ") + text + QStringLiteral(" after"));
    log.recordReport(QStringLiteral("student 1"), QStringLiteral("business ") + text, text);
    const TrafficLog::Entry &call = log.entries().at(1);
    const TrafficLog::Entry &report = log.entries().at(0);
    QCOMPARE(call.text, QStringLiteral("before *** after"));
    QCOMPARE(report.name, QStringLiteral("business ***"));
    QVERIFY2(!TrafficLog::format(report).contains(QLatin1String("tk")), qPrintable(TrafficLog::format(report)));

    // A recording hides the token of entries given to it unhidden, too.
    const TrafficLog::Entry unhidden{0, TrafficLog::Crossing::PluginToPage, QStringLiteral("student 1"),
                                     QStringLiteral("onSomethingChanged"), text + QStringLiteral("!")};
    QCOMPARE(TrafficRecorder::line(unhidden, token).value(QStringLiteral("payload")).toString(),
             QStringLiteral("***!"));
}

QTEST_APPLESS_MAIN(tst_Traffic)
#include "tst_traffic.moc"
