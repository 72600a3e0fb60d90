// What the plugin writes to the log: every line cut at 16 KiB with a count of what was
// left out, and the window's token never in it, as it is or percent-encoded.
#include "logcapture.h"
#include "logline.h"
#include "pluginfixture.h"
#include "secretforms.h"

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

// A token with a quote, a backslash, a space, characters of two and three UTF-8 bytes
// and one of a surrogate pair, so that each of its forms differs. Every form starts
// with "S", which nothing else in the lines below holds.
const QString Tricky = QStringLiteral("SeCrEt-TOK \"q\\ \u00fc\u20ac\U0001F600!'");

QStringList linesStartingWithJson(const QStringList &lines)
{
    QStringList found;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("json")))
            found << line;
    }
    return found;
}

// Whether the text has half of a surrogate pair anywhere: UTF-8 cannot hold one.
// A student window whose portal address carries the token, which its lines must hide.
PluginWebView *studentWithToken(PluginFixture &fixture, const QString &token)
{
    fixture.host.reply = QJsonObject{{"token", token}};
    return fixture.openStudent(
        QJsonObject{{"type", "add"}, {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", "L"}}}}}});
}

bool hasHalfCharacter(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const bool pairs = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pairs)
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Where, in the written part of a line (before the count), a character of the token
// shows: nothing there may come from it once every *** is taken out. -1 for nowhere.
int tokenPartAt(const QString &line, const QString &allowed)
{
    QString written = line.section(QChar(0x2026), 0, 0);
    written.replace(QLatin1String("***"), QString());
    for (int i = 0; i < written.size(); ++i) {
        if (!allowed.contains(written.at(i)))
            return i;
    }
    return -1;
}

} // namespace

class tst_LogLine : public QObject
{
    Q_OBJECT

private slots:
    void bounded_data();
    void bounded();
    void hostMessageLines_data();
    void hostMessageLines();
    void changeLineHidesTheTokenAnywhere_data();
    void changeLineHidesTheTokenAnywhere();
    void readyReportLine();
    void linesKeepCharactersWhole_data();
    void linesKeepCharactersWhole();
    void tokenNeverShowsInPartAtTheCut_data();
    void tokenNeverShowsInPartAtTheCut();
    void eventNameHiddenBeforeItIsCut();
    void earlierTokensStayHidden_data();
    void earlierTokensStayHidden();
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
    // A character is written whole or left out and counted.
    const QString smile = QStringLiteral("\U0001F600");
    QTest::newRow("surrogate pair across the cut")
        << a.left(Limit - 1) + smile + "b" << QString() << a.left(Limit - 1) + "\u2026 (3 more characters)";
    QTest::newRow("surrogate pair at the end of the cut")
        << a.left(Limit - 2) + smile + "b" << QString() << a.left(Limit - 2) + smile + "\u2026 (1 more characters)";
    // Each form the token takes in a JSON text, in the address and in what a page's own
    // encoders write.
    const QString secret = QStringLiteral("a b!\u00e9\u20ac\"\\");
    QTest::newRow("secret JSON-escaped") << R"({"t":"a b!é€\"\\"})" << secret << R"({"t":"***"})";
    QTest::newRow("secret as the address has it")
        << "t=a%20b%21%C3%A9%E2%82%AC%22%5C" << secret << "t=***";
    QTest::newRow("secret percent-encoded in lower case")
        << "t=a%20b%21%c3%a9%e2%82%ac%22%5c" << secret << "t=***";
    QTest::newRow("secret as encodeURIComponent writes it")
        << "t=a%20b!%C3%A9%E2%82%AC%22%5C" << secret << "t=***";
    QTest::newRow("secret form-encoded") << "t=a+b%21%C3%A9%E2%82%AC%22%5C" << secret << "t=***";
    QTest::newRow("secret form-encoded from encodeURIComponent")
        << "t=a+b!%C3%A9%E2%82%AC%22%5C" << secret << "t=***";
    QTest::newRow("secret as escape() writes it") << "t=a%20b%21%E9%u20AC%22%5C" << secret << "t=***";
    QTest::newRow("secret as escape() writes it, lower case")
        << "t=a%20b%21%e9%u20ac%22%5c" << secret << "t=***";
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
    QTest::newRow("change of a teacher's snapshot")
        << QJsonObject{{"type", "change"},
                       {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", "L1"}}},
                                            {"items", items(3, Token)},
                                            {"title", "Quick \"question\""}}}}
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
    PluginWebView *view = studentWithToken(fixture, Token);
    LogCapture log;
    fixture.plugin.recvData(view, message);

    // Past the cut the count is of the text as it came: a token there is not written.
    const QString line = log.lines.value(0);
    const QString expected = expectedLine(QStringLiteral("json= ") + jsonText(message), Token);
    QCOMPARE(line.section(QChar(0x2026), 0, 0), expected.section(QChar(0x2026), 0, 0));
    QCOMPARE(line.section(QChar(0x2026), 1) == expected.section(QChar(0x2026), 1), countAsHidden);
    QVERIFY(!log.lines.join('\n').contains(Token));
}

void tst_LogLine::changeLineHidesTheTokenAnywhere_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QJsonArray>("items");

    QTest::newRow("one character") << "x" << QJsonArray{"axbxxc", "x"};
    // Each hidden character is written as three: the line is longer than its text.
    QTest::newRow("one character over and over") << "x" << QJsonArray{QString(1000, 'x')};
    // The line is searched a byte at a time only where a token's first two bytes are.
    QTest::newRow("first character everywhere")
        << "eyJ0" << QJsonArray{"every event's eye", "eyJ0", "eyJeyJ0e", QString(2000, 'e') + "eyJ0"};
    QTest::newRow("across the envelope and the items") << R"("items":["ab)" << QJsonArray{"abc"};
    QTest::newRow("across the items and the envelope") << R"(z"]},"type)" << QJsonArray{"xyz"};
    QTest::newRow("two-byte first character") << "été" << QJsonArray{"éétéé", "été"};
}

// A change's line is written from the envelope's text and the items' around it: a token
// is hidden wherever it falls, inside one of them or across two.
void tst_LogLine::changeLineHidesTheTokenAnywhere()
{
    QFETCH(QString, token);
    QFETCH(QJsonArray, items);

    PluginFixture fixture;
    PluginWebView *view = studentWithToken(fixture, token);
    const QJsonObject message = changeOf(items);
    LogCapture log;
    fixture.plugin.recvData(view, message);

    QCOMPARE(log.lines.value(0), expectedLine(QStringLiteral("json= ") + jsonText(message), token));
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

void tst_LogLine::linesKeepCharactersWhole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("shift");

    for (const char *kind : {"change", "add", "teacher ready"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, pair split by the cut").arg(kind))) << kind << 0;
        QTest::newRow(qPrintable(QStringLiteral("%1, pair whole at the cut").arg(kind))) << kind << 1;
    }
}

// Texts made of surrogate pairs, cut at either half: every line the plugin writes holds
// whole characters, and its count covers exactly what it leaves out.
void tst_LogLine::linesKeepCharactersWhole()
{
    QFETCH(QString, kind);
    QFETCH(int, shift);

    const QString text = QString(shift, QLatin1Char('a')) + QStringLiteral("\U0001F600").repeated(10000);
    PluginFixture fixture;
    LogCapture log;
    QString whole;
    if (kind == QLatin1String("teacher ready")) {
        PluginWebView *view = fixture.startTeacher();
        const QJsonObject report{{"lessonCode", text}};
        emit view->sig_ready(report);
        whole = jsonText(report);
    } else {
        PluginWebView *view = fixture.createWindow();
        const QJsonObject message = kind == QLatin1String("add")
            ? QJsonObject{{"type", "add"}, {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", text}}}}}}
            : changeOf(QJsonArray{text});
        fixture.plugin.recvData(view, message);
        whole = jsonText(message);
    }

    const QStringList lines = linesStartingWithJson(log.lines);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines)
        QVERIFY2(!hasHalfCharacter(line), qPrintable(line.right(40)));
    // The first line is the whole text's: what it writes and what it counts make up the text.
    const QString first = lines.constFirst();
    const int label = first.startsWith(QLatin1String("json info: ")) ? 11 : 6;
    const QString written = first.section(QChar(0x2026), 0, 0).mid(label);
    const int more = first.section(QChar(0x2026), 1).section('(', 1).section(' ', 0, 0).toInt();
    QCOMPARE(written.size() + more, whole.size());
    QVERIFY(whole.startsWith(written));
}

void tst_LogLine::tokenNeverShowsInPartAtTheCut_data()
{
    QTest::addColumn<bool>("changeLine");
    QTest::newRow("change line, written from its pieces") << true;
    QTest::newRow("ready report line") << false;
}

// A property over a grid of layouts: the token in each of its forms, starting at every
// place around the cut, after none, one or many hidden tokens, amid characters of one to
// four UTF-8 bytes. No character of it is ever written.
void tst_LogLine::tokenNeverShowsInPartAtTheCut()
{
    QFETCH(bool, changeLine);

    PluginFixture fixture;
    PluginWebView *view = studentWithToken(fixture, Tricky);
    emit view->sig_ready(QJsonObject());

    // The values that put each form in the line: the token itself shows JSON-escaped.
    QStringList values{Tricky};
    for (const QString &form : SecretForms::of(Tricky)) {
        if (!form.contains(QLatin1Char('"')) && !form.contains(QLatin1Char('\\')))
            values << form;
    }
    QVERIFY(values.size() >= 8);
    const QStringList fillers{QStringLiteral("x"), QStringLiteral("\u00e9"), QStringLiteral("\u7b54"),
                              QStringLiteral("\U0001D11E")};
    const QString allowed = fillers.join(QString()) + QStringLiteral("{}[]\":,*acdeghikmnpsty");
    const char *label = changeLine ? "json=" : "json info:";
    const int room = Limit - int(qstrlen(label)) - 1;
    // What comes before the first item's text: {"data":{"items":[" or {"k":["
    const int prefix = changeLine ? 19 : 7;

    int layouts = 0;
    const auto check = [&](const QString &item, const QString &layout) {
        LogCapture log;
        if (changeLine)
            fixture.plugin.recvData(view, changeOf(QJsonArray{item}));
        else
            emit view->sig_ready(QJsonObject{{"k", QJsonArray{item}}});
        const QString line = log.lines.value(0).mid(int(qstrlen(label)) + 1);
        ++layouts;
        if (tokenPartAt(line, allowed) < 0 && !hasHalfCharacter(line))
            return true;
        qWarning().noquote() << layout << line.section(QChar(0x2026), 0, 0).right(60);
        return false;
    };
    for (const QString &value : values) {
        const int length = jsonText(QJsonArray{value}).size() - 4;
        for (const QString &filler : fillers) {
            for (const int before : {0, 1, 300}) {
                for (int offset = -length - 1; offset <= 1; ++offset) {
                    // Each hidden token before the last is written as *** and a filler.
                    const int units = room + offset - prefix - before * (3 + filler.size());
                    if (units < 0)
                        continue;
                    const QString item = QString(units % filler.size(), QLatin1Char('x'))
                        + filler.repeated(units / filler.size()) + (value + filler).repeated(before) + value
                        + filler.repeated(40);
                    QVERIFY(check(item, QStringLiteral("offset %1 after %2 tokens amid %3:").arg(offset).arg(before).arg(filler)));
                }
            }
        }
    }
    // A change line is written from a head of the change's bytes, turned into
    // characters, and taken again twice as long when it falls short: these layouts put
    // the token across the end of the first head while the line fills up at it.
    const int headBytes = 4 * (room + SecretForms::longest(SecretForms::of(Tricky))) + 4;
    for (const QString &value : changeLine ? values : QStringList()) {
        const QString shown = jsonText(QJsonArray{value}).mid(2).chopped(2);
        const int bytes = shown.toUtf8().size();
        for (int offset = -shown.size() - 1; offset <= 1; ++offset) {
            for (int before = (headBytes - room) / (bytes + 1 - 4) - 4; before <= (headBytes - room) / (bytes + 1 - 4) + 4; ++before) {
                const int units = room + offset - prefix - before * 4;
                if (units < 0)
                    continue;
                const QString item = QString(units, QLatin1Char('x')) + (value + QLatin1Char('x')).repeated(before) + value
                    + QString(40, QLatin1Char('x'));
                QVERIFY(check(item, QStringLiteral("offset %1 after %2 tokens at the head's end:").arg(offset).arg(before)));
            }
        }
    }
    qInfo("%d layouts", layouts);
}

// A page's unknown event name is cut to 64 characters in its line: a token in any of its
// forms, at every place across the cut, is hidden whole first, and no half of a
// character is written.
void tst_LogLine::eventNameHiddenBeforeItIsCut()
{
    const QString allowed = QStringLiteral("x\u00e9\U0001D11E");
    int names = 0;
    for (const QString &form : SecretForms::of(Tricky)) {
        for (const QString &filler : {QStringLiteral("x"), QStringLiteral("\U0001D11E")}) {
            for (int before = 64 - form.size() - 2; before <= 66; ++before) {
                if (before < 0)
                    continue;
                const QString name = QString(before % filler.size(), QLatin1Char('x'))
                    + filler.repeated(before / filler.size()) + form + QStringLiteral("\u00e9").repeated(70);
                // A plugin says each name once: each name goes to a plugin of its own.
                PluginFixture own;
                PluginWebView *view = studentWithToken(own, Tricky);
                LogCapture log;
                emit view->sig_business(name, QJsonObject(), QString());
                ++names;
                QCOMPARE(log.lines.size(), 1);
                const QString shown = log.lines.constFirst().section(QLatin1Char('"'), 1, -3);
                QVERIFY2(tokenPartAt(shown, allowed) < 0, qPrintable(shown));
                QVERIFY2(!hasHalfCharacter(log.lines.constFirst()), qPrintable(shown));
                QVERIFY2(shown.size() <= 64 + 1, qPrintable(shown));
            }
        }
    }
    QVERIFY(names > 100);
}

void tst_LogLine::earlierTokensStayHidden_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("ready report of the earlier document") << "ready";
    QTest::newRow("host change holding the earlier address") << "change";
    QTest::newRow("host change in a snapshot's envelope") << "snapshot change";
    QTest::newRow("add holding the earlier address") << "add";
    QTest::newRow("unknown event name of the earlier document") << "business";
    QTest::newRow("teacher's opening call") << "opening";
}

// A window re-opened by an add gets a new token; its earlier document may still report,
// and the host may still hold the earlier address. Neither token shows in any form.
void tst_LogLine::earlierTokensStayHidden()
{
    QFETCH(QString, kind);

    const QString earlier = QStringLiteral("EARLIER-t\u00f6k \"1\"");
    const QString later = QStringLiteral("LATER-t\u00f6k+2");
    PluginFixture fixture;
    PluginWebView *view = kind == QLatin1String("opening") ? fixture.startTeacher() : nullptr;
    if (view) {
        fixture.host.reply = QJsonObject{{"token", earlier}, {"host", true}};
        fixture.plugin.recvData(view, QJsonObject{{"type", "add"}});
    } else {
        view = studentWithToken(fixture, earlier);
    }
    const QString earlierAddress = view->url();
    QVERIFY(earlierAddress.contains(QString::fromLatin1(QUrl::toPercentEncoding(earlier))));
    fixture.host.reply.insert("token", later);
    fixture.plugin.recvData(view, QJsonObject{{"type", "add"}, {"data", QJsonObject{{"data", QJsonObject{{"lessonCode", "L"}}}}}});
    QVERIFY(view->url() != earlierAddress);

    // Both tokens, every form of them that a JSON string shows as it is, and the address
    // the page writes of itself.
    QStringList written{earlier, later, earlierAddress};
    for (const QString &form : SecretForms::of(earlier) + SecretForms::of(later)) {
        if (!form.contains(QLatin1Char('"')) && !form.contains(QLatin1Char('\\')))
            written << form;
    }
    LogCapture log;
    for (const QString &value : written) {
        if (kind == QLatin1String("ready")) {
            emit view->sig_ready(QJsonObject{{"href", value}});
        } else if (kind == QLatin1String("change")) {
            fixture.plugin.recvData(view, changeOf(QJsonArray{value}));
        } else if (kind == QLatin1String("snapshot change")) {
            fixture.plugin.recvData(view, QJsonObject{{"type", "change"},
                                                      {"data", QJsonObject{{"items", QJsonArray{value}}, {"title", value}}}});
        } else if (kind == QLatin1String("add")) {
            fixture.plugin.recvData(view, QJsonObject{{"type", "add"}, {"address", value}});
        } else if (kind == QLatin1String("business")) {
            emit view->sig_business(value, QJsonObject(), QString());
        } else {
            fixture.plugin.m_strTitle = value;
            emit view->sig_ready(QJsonObject{{"lessonCode", value}});
        }
    }
    // Each name is said once, and every one of them shows as ***.
    QVERIFY(log.lines.size() >= (kind == QLatin1String("business") ? 1 : written.size()));
    for (const QString &line : log.lines) {
        for (const QString &form : SecretForms::of(earlier) + SecretForms::of(later))
            QVERIFY2(!line.contains(form), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("EARLIER")) && !line.contains(QLatin1String("LATER")), qPrintable(line));
    }
}

QTEST_MAIN(tst_LogLine)
#include "tst_logline.moc"
