// The compact writer gives the text Qt's compact form gives: the forms that differ between
// writers (escapes, surrogates, integral and huge numbers) are each a row, with the text
// Qt writes for it.
#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// Holds JsonWriter to the bytes QJsonDocument writes in compact form, then checks where
// appendWithin stops. Qt Test calls each _data function first and then runs the function of the
// same name once per row, which fetches the row's columns by name. The limit tests compare the
// buffer with the Written result, so units, complete and tooDeep must agree with the text really
// produced. Each test builds its own buffer, and no state passes between them.
class tst_JsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQt_data();
    void sameAsQt();
    void appendsAfterWhatIsThere();
    void withinALimitInUtf16Units_data();
    void withinALimitInUtf16Units();
    void stopsAtTheDepthAsked_data();
    void stopsAtTheDepthAsked();
    void longStringsGrowTheOutputByWhatTheyNeed();
};

namespace {

// Takes raw UTF-16 units without checking that surrogates pair up, so a row can hold a lone one
// such as 0xd800.
QString units(std::initializer_list<ushort> list)
{
    QString text;
    for (ushort unit : list)
        text.append(QChar(unit));
    return text;
}

} // namespace

void tst_JsonWriter::sameAsQt_data()
{
    QTest::addColumn<QJsonArray>("array");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty") << QJsonArray() << QByteArray("[]");
    QTest::newRow("nesting") << QJsonArray{QJsonObject{{"b", QJsonArray{}}, {"a", QJsonObject{}}}, true, false, QJsonValue()}
                             << QByteArray(R"([{"a":{},"b":[]},true,false,null])");
    QTest::newRow("short escapes") << QJsonArray{QStringLiteral("\"\\/\b\f\n\r\t")}
                                   << QByteArray(R"(["\"\\/\b\f\n\r\t"])");
    QTest::newRow("control characters") << QJsonArray{units({0x01, 0x1f, 0x7f})}
                                        << QByteArray("[\"\\u0001\\u001f\x7f\"]");
    QTest::newRow("two, three and four bytes") << QJsonArray{QStringLiteral("é答😀\u2028\ufeff")}
                                               << QByteArray("[\"\xc3\xa9\xe7\xad\x94\xf0\x9f\x98\x80\xe2\x80\xa8\xef\xbb\xbf\"]");
    // Where one UTF-8 length ends and the next begins: none is written as a byte of its own.
    QTest::newRow("around U+0080 and U+0800") << QJsonArray{units({0x7f, 0x80, 0x7ff, 0x800, 0xffff})}
                                              << QByteArray("[\"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\"]");
    QTest::newRow("lone surrogates") << QJsonArray{units({0xd800, 'a', 0xdc00, 0xdbff})}
                                     << QByteArray(R"(["\ud800a\udc00\udbff"])");
    QTest::newRow("surrogate key") << QJsonArray{QJsonObject{{units({0xdfff}), 1}}} << QByteArray(R"([{"\udfff":1}])");
    QTest::newRow("integers") << QJsonArray{0, -1, 1000000, qint64(9007199254740991), qint64(-9007199254740991)}
                              << QByteArray("[0,-1,1000000,9007199254740991,-9007199254740991]");
    QTest::newRow("large integers") << QJsonArray{qint64(1) << 60, std::numeric_limits<qint64>::min()}
                                    << QByteArray("[1152921504606847000,-9223372036854776000]");
    QTest::newRow("integral doubles") << QJsonArray{-0.0, 1.5e19, 18446744073709551616.0, 1e20}
                                      << QByteArray("[0,15000000000000000000,18446744073709552000,1e+20]");
    QTest::newRow("fractions") << QJsonArray{0.1, -1.5, 1e-7, 5e-324, 1.7976931348623157e308}
                               << QByteArray("[0.1,-1.5,1e-07,5e-324,1.7976931348623157e+308]");
    QTest::newRow("not finite") << QJsonArray{std::numeric_limits<double>::infinity(), std::nan("")}
                                << QByteArray("[null,null]");
}

void tst_JsonWriter::sameAsQt()
{
    QFETCH(QJsonArray, array);
    QFETCH(QByteArray, text);
    // Pins the row's text to the Qt in use first, so a difference in Qt itself fails here and not
    // at the writer.
    QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact), text);
    QCOMPARE(JsonWriter::write(array), text);
    const QJsonObject object{{QStringLiteral("items"), array}};
    QCOMPARE(JsonWriter::write(object), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void tst_JsonWriter::appendsAfterWhatIsThere()
{
    QByteArray out("{\"items\":");
    JsonWriter::append(out, QJsonArray{QStringLiteral("a"), 1});
    out += '}';
    QCOMPARE(out, QByteArray(R"({"items":["a",1]})"));
    // A bare string is a value too. The newline comes out as a backslash and an n, and nothing
    // separates it from the text before.
    JsonWriter::append(out, QJsonValue(QStringLiteral("\n")));
    QCOMPARE(out, QByteArray(R"({"items":["a",1]}"\n")"));
}

void tst_JsonWriter::withinALimitInUtf16Units_data()
{
    QTest::addColumn<QJsonArray>("array");

    QTest::newRow("ascii") << QJsonArray{QStringLiteral("abc"), 12, true};
    // Three characters become 2 + 2 + 6 units of escapes; with the brackets and quotes the text
    // counts 14.
    QTest::newRow("escapes count as their text") << QJsonArray{QStringLiteral("\n\"\u0001")};
    QTest::newRow("two and three bytes") << QJsonArray{QStringLiteral("é答"), QJsonObject{{QStringLiteral("é"), 1}}};
    // The whole text is 8 units but 12 bytes, so counting bytes would give a different result.
    QTest::newRow("four bytes are two units") << QJsonArray{QStringLiteral("😀😀")};
    QTest::newRow("lone surrogate") << QJsonArray{units({0xd800})};
    QTest::newRow("long string") << QJsonArray{QString(10000, QChar(0x00e9))};
    QJsonArray many;
    for (int i = 0; i < 5000; ++i)
        many.append(QStringLiteral("答%1").arg(i));
    QTest::newRow("many items") << many;
}

void tst_JsonWriter::withinALimitInUtf16Units()
{
    QFETCH(QJsonArray, array);
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
    // Decoding Qt's text gives the length in UTF-16 units, not bytes. Within this function the
    // name hides the units() helper.
    const qint64 units = QString::fromUtf8(text).size();

    // The x already in the buffer must survive and must not count towards the limit or the units
    // returned.
    QByteArray out("x");
    const JsonWriter::Written all = JsonWriter::appendWithin(out, array, units);
    QCOMPARE(all.units, units);
    QVERIFY(all.complete);
    QCOMPARE(out, "x" + text);
    // Past the limit only at its last characters, the text is there whole and says so.
    out = "x";
    const JsonWriter::Written over = JsonWriter::appendWithin(out, array, units - 1);
    QCOMPARE(over.units, units);
    QVERIFY(over.complete);
    QCOMPARE(out, "x" + text);
    // Half as much: it stops once past it and keeps a head of the text in whole characters.
    out = "x";
    // For ["abc",12,true], 15 units long, half is 7, so the head kept must have at least 8.
    const qint64 half = units / 2;
    const JsonWriter::Written cut = JsonWriter::appendWithin(out, array, half);
    const QByteArray head = out.mid(1);
    QVERIFY(out.startsWith('x') && text.startsWith(head));
    // A short text may be finished before the writer stops, so complete is not expected to be
    // false, only to match what was written.
    QCOMPARE(cut.complete, head == text);
    QVERIFY(cut.units > half);
    QCOMPARE(cut.units, qint64(QString::fromUtf8(head).size()));
    // A head ending inside a multi-byte character would decode to a replacement character and not
    // come back as the same bytes.
    QCOMPARE(QString::fromUtf8(head).toUtf8(), head);
    QVERIFY(!cut.tooDeep);
}

void tst_JsonWriter::stopsAtTheDepthAsked_data()
{
    QTest::addColumn<QJsonArray>("array");
    QTest::addColumn<int>("levels");
    // What it writes: all of the text, or the head before the value too deep.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("within");

    // levels nested arrays, the outermost one counted: [[...[]...]]
    const auto nested = [](int levels) {
        QJsonArray array;
        for (int level = 1; level < levels; ++level)
            array = QJsonArray{array};
        return array;
    };
    QTest::newRow("as deep as asked") << nested(5) << 5 << QByteArray("[[[[[]]]]]") << true;
    QTest::newRow("one level deeper") << nested(6) << 5 << QByteArray("[[[[[") << false;
    QTest::newRow("an object one level deeper")
        << QJsonArray{1, QJsonObject{{"a", QJsonArray{QJsonObject{}}}}} << 3 << QByteArray(R"([1,{"a":[)") << false;
    QTest::newRow("deep after a long text")
        << QJsonArray{QString(10000, 'x'), nested(2)} << 3 << "[\"" + QByteArray(10000, 'x') + "\",[[]]]" << true;
    // Siblings each take their own levels, not the sum of those before them: a change of
    // 1,100 questions, each with its options' array and an object in it, as deep as asked.
    QJsonArray questions;
    QByteArray questionsText = "[";
    for (int i = 0; i < 1100; ++i) {
        questions.append(QJsonObject{{"options", QJsonArray{QJsonObject{{"a", 1}}, QJsonArray{}}}});
        questionsText += QByteArray(i ? "," : "") + R"({"options":[{"a":1},[]]})";
    }
    questionsText += ']';
    QTest::newRow("sibling arrays and objects, each as deep as asked") << questions << 4 << questionsText << true;
    // Deeper than a writer could recurse through: it goes no deeper than asked.
    QTest::newRow("far deeper than the stack takes") << nested(5000) << 1024 << QByteArray(1024, '[') << false;
}

// A value nested deeper than asked stops the writer there, however deep it goes on.
void tst_JsonWriter::stopsAtTheDepthAsked()
{
    QFETCH(QJsonArray, array);
    QFETCH(int, levels);
    QFETCH(QByteArray, written);
    QFETCH(bool, within);

    QByteArray out;
    const JsonWriter::Written result = JsonWriter::appendWithin(out, array, JsonWriter::NoLimit, levels);
    QCOMPARE(out, written);
    QCOMPARE(result.tooDeep, !within);
    QCOMPARE(result.complete, within);
    // The rows hold only ASCII, so the byte count equals the count of UTF-16 units.
    QCOMPARE(result.units, qint64(written.size()));
}

void tst_JsonWriter::longStringsGrowTheOutputByWhatTheyNeed()
{
    // Room for the worst case is asked a piece at a time, not for the whole string at once.
    const QString text(1 << 20, QLatin1Char('a'));
    const QByteArray out = JsonWriter::write(QJsonArray{text});
    QCOMPARE(out.size(), text.size() + 4);
    // An escape can take six bytes per character, so reserving for the whole string would ask for
    // about 6 MiB. Three times the output, about 3 MiB, still leaves room for a buffer that grows
    // by doubling.
    QVERIFY2(out.capacity() < 3 * out.size(), qPrintable(QString::number(out.capacity())));
}

QTEST_APPLESS_MAIN(tst_JsonWriter)
#include "tst_jsonwriter.moc"
