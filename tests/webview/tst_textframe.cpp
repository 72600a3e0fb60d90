// The frames the page's scripts and the view write for each other: texts come out as
// they went in, and whatever is not a frame is refused, not read in part.
#include "textframe.h"

#include <QtTest>

namespace {

// Copies the split texts into a QStringList the tests can compare. The verdict goes to read, which
// must not be null, since the list alone does not tell an empty frame from a refused one.
QStringList textsOf(const QString &frame, bool *read)
{
    TextFrame::Texts texts;
    *read = TextFrame::split(frame, texts);
    QStringList copies;
    for (QStringView text : texts)
        copies << text.toString();
    return copies;
}

} // namespace

class tst_TextFrame : public QObject
{
    Q_OBJECT

private slots:
    void textsComeOutAsTheyWentIn_data();
    void textsComeOutAsTheyWentIn();
    void framesAreRead_data();
    void framesAreRead();
    void malformedFramesAreRefused_data();
    void malformedFramesAreRefused();
};

void tst_TextFrame::textsComeOutAsTheyWentIn_data()
{
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("none") << QStringList();
    // A frame with one empty text is not an empty frame: the text still has its length and colon,
    // 0:.
    QTest::newRow("one empty text") << QStringList{QString()};
    QTest::newRow("empty texts") << QStringList{QString(), QString(), QString()};
    QTest::newRow("a report") << QStringList{"0123abcd", "business", "onSomethingChanged", R"({"items":[]})", "x"};
    // The length decides where a text ends, so its own colons and digits mean nothing: 3:abc has
    // five characters and is framed as 5:3:abc.
    QTest::newRow("colons and digits inside") << QStringList{"3:abc", "12:", ":", "9"};
    QTest::newRow("ten characters and more") << QStringList{QString(10, 'a'), QString(1234, 'b')};
    // Lengths count UTF-16 units, as the page's string lengths do.
    QTest::newRow("surrogate pairs and a lone surrogate")
        << QStringList{QString::fromUtf8("\xf0\x9f\x98\x80 \xc3\xbc"), QString(QChar(0xd800))};
    // Five is the limit, and a business report uses all of it; the row with six texts further down
    // is refused.
    QTest::newRow("as many as a frame holds") << QStringList{"a", "b", "c", "d", "e"};
}

void tst_TextFrame::textsComeOutAsTheyWentIn()
{
    QFETCH(QStringList, texts);

    QString frame;
    int size = 0;
    for (const QString &text : texts) {
        TextFrame::append(frame, text);
        // Added up apart from append, because ChannelBridge reserves a frame's room with
        // framedSize before it appends.
        size += TextFrame::framedSize(text);
    }
    QCOMPARE(frame.size(), size);
    bool read = false;
    QCOMPARE(textsOf(frame, &read), texts);
    QVERIFY(read);
}

void tst_TextFrame::framesAreRead_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("as the page script writes it") << "5:ready2:{}" << QStringList{"ready", "{}"};
    QTest::newRow("a length with leading zeros") << "005:ready" << QStringList{"ready"};
    // Ten digits are the most a length may have; the same kind of padding with eleven is refused
    // below.
    QTest::newRow("a length of ten digits") << "0000000002:ab" << QStringList{"ab"};
    QTest::newRow("an empty frame") << "" << QStringList();
}

void tst_TextFrame::framesAreRead()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, texts);

    bool read = false;
    QCOMPARE(textsOf(frame, &read), texts);
    QVERIFY(read);
}

void tst_TextFrame::malformedFramesAreRefused_data()
{
    QTest::addColumn<QString>("frame");

    QTest::newRow("no colon") << "5ready";
    QTest::newRow("no length") << ":ready";
    QTest::newRow("a text cut short") << "5:read";
    QTest::newRow("a second text cut short") << "5:ready3:{}";
    QTest::newRow("trailing characters") << "5:readyx";
    QTest::newRow("a length after the last text, without its text") << "5:ready2:";
    QTest::newRow("a sign") << "+5:ready";
    QTest::newRow("a negative length") << "-1:";
    QTest::newRow("a space in the length") << " 5:ready";
    // QChar::isDigit() holds for this character too, so only ASCII digits may be accepted as a
    // length.
    QTest::newRow("a digit of another script") << QString::fromUtf8("\xd9\xa5:ready");
    QTest::newRow("eleven digits") << "00000000005:ready";
    // This is 2^32 + 5: cut to 32 bits it would become 5, just the length of ready, and the frame
    // would pass.
    QTest::newRow("a length past the end") << "4294967301:ready";
    QTest::newRow("the largest length") << "9999999999:ready";
    QTest::newRow("more texts than a frame holds") << "1:a1:b1:c1:d1:e1:f";
    QTest::newRow("a JSON array") << R"(["ready","{}"])";
}

void tst_TextFrame::malformedFramesAreRefused()
{
    QFETCH(QString, frame);

    TextFrame::Texts read;
    // Only the verdict is checked: after a refusal the test expects nothing of the texts in read.
    QVERIFY(!TextFrame::split(frame, read));
}

QTEST_APPLESS_MAIN(tst_TextFrame)
#include "tst_textframe.moc"
