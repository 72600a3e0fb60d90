// What the plugin writes to the log: every line cut at 16 KiB with a count of what was
// left out, and the window's token never in it, as it is or percent-encoded.
#include "logcapture.h"
#include "logline.h"
#include "pluginfixture.h"

#include <QtTest>

namespace {

constexpr int Limit = 16 * 1024;

// The line as the log must show it: the secret hidden, then cut.
QString expectedLine(QString line, const QString &secret)
{
    if (!secret.isEmpty()) {
        line.replace(secret, QLatin1String("***"));
        line.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), QLatin1String("***"));
    }
    if (line.size() <= Limit)
        return line;
    return line.left(Limit) + QStringLiteral("\u2026 (%1 more characters)").arg(line.size() - Limit);
}

// Items of every UTF-8 length, so that a cut and its count are in characters.
QJsonArray items(int count, const QString &extra = QString())
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QStringLiteral("answer %1 é 答 😀").arg(i) + extra);
    return array;
}

QJsonObject changeOf(const QJsonArray &array)
{
    return QJsonObject{{"type", "change"}, {"data", QJsonObject{{"items", array}}}};
}

const QString Token = QStringLiteral("s3cr3t+tok/en=");

} // namespace

class tst_LogLine : public QObject
{
    Q_OBJECT

private slots:
    void bounded_data();
    void bounded();
    void hostMessageLines_data();
    void hostMessageLines();
    void readyReportLine();
};

void tst_LogLine::bounded_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("written");

    const QString a = QString(Limit, QLatin1Char('a'));
    QTest::newRow("short") << "json= {}" << QString() << "json= {}";
    QTest::newRow("at the limit") << a << QString() << a;
    QTest::newRow("one over") << a + "b" << QString() << a + "\u2026 (1 more characters)";
    QTest::newRow("far over") << a + QString(100000, 'c') << QString() << a + "\u2026 (100000 more characters)";
    QTest::newRow("secret") << "token=s3cr3t&x=s3cr3t" << "s3cr3t" << "token=***&x=***";
    QTest::newRow("secret percent-encoded") << "token=a%2Bb%2Fc%3D" << "a+b/c=" << "token=***";
    QTest::newRow("secret across the cut")
        << a.left(Limit - 4) + "s3cr3tXYZ" << "s3cr3t" << a.left(Limit - 4) + "***X\u2026 (2 more characters)";
    // The count is of the text as it came.
    QTest::newRow("secret after the cut") << a + "s3cr3t" << "s3cr3t" << a + "\u2026 (6 more characters)";
    QTest::newRow("secrets before the cut") << "s3cr3t" + a << "s3cr3t" << "***" + a.left(Limit - 3) + "\u2026 (3 more characters)";
}

void tst_LogLine::bounded()
{
    QFETCH(QString, line);
    QFETCH(QString, secret);
    QFETCH(QString, written);

    QCOMPARE(LogLine::bounded(line, secret), written);
}

void tst_LogLine::hostMessageLines_data()
{
    QTest::addColumn<QJsonObject>("message");
    // Whether the count past the cut equals that of the line with every token hidden:
    // not when tokens lie past the cut, which are never written.
    QTest::addColumn<bool>("countAsHidden");

    QTest::newRow("short change") << changeOf(items(3)) << true;
    QTest::newRow("change cut in its items") << changeOf(items(2000)) << true;
    QTest::newRow("change with the token in its items") << changeOf(items(3, Token)) << true;
    QTest::newRow("long change with the token everywhere") << changeOf(items(2000, Token)) << false;
    QTest::newRow("change of keys around the items")
        << QJsonObject{{"type", "change"},
                       {"a", QString(Limit, 'x')},
                       {"data", QJsonObject{{"before", 1}, {"items", items(10)}, {"z", "end"}}}}
        << true;
    QTest::newRow("long add")
        << QJsonObject{{"type", "add"}, {"data", QJsonObject{{"items", items(2000, Token)}}}} << false;
}

// The plugin writes the line of a change from the items' text it serialised once;
// the log must show the same line as the whole message written out would give.
void tst_LogLine::hostMessageLines()
{
    QFETCH(QJsonObject, message);
    QFETCH(bool, countAsHidden);

    PluginFixture fixture;
    fixture.host.reply = QJsonObject{{"token", Token}};
    PluginWebView *view =
        fixture.openStudent(QJsonObject{{"type", "add"}, {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", "L"}}}}}});
    LogCapture log;
    fixture.plugin.recvData(view, message);

    // Past the cut the count is of the text as it came: a token there is not written.
    const QString line = log.lines.value(0);
    const QString expected = expectedLine(QStringLiteral("json= ") + jsonText(message), Token);
    QCOMPARE(line.section(QChar(0x2026), 0, 0), expected.section(QChar(0x2026), 0, 0));
    QCOMPARE(line.section(QChar(0x2026), 1) == expected.section(QChar(0x2026), 1), countAsHidden);
    QVERIFY(!log.lines.join('\n').contains(Token));
}

void tst_LogLine::readyReportLine()
{
    PluginFixture fixture;
    PluginWebView *view = fixture.createWindow();
    const QJsonObject report{{QString(100000, 'k'), true}};
    LogCapture log;
    emit view->sig_ready(report);

    QCOMPARE(log.lines.value(0), expectedLine(QStringLiteral("json info: ") + jsonText(report), QString()));
}

QTEST_MAIN(tst_LogLine)
#include "tst_logline.moc"
