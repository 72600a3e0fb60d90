// Replies to the stream commands, as bytes through the broker connection's reply reader
// with the connection's bound, whole and a byte at a time, read part by part: whatever
// comes, a result or a line saying what is wrong, never a read past what is there.
#include "relay/brokerlink.h"
#include "relay/replyreader.h"
#include "relay/streamreply.h"

#include <QtTest>

#include <hiredis/hiredis.h>

namespace {

// "|" stands for the protocol's line end, so that a row reads as the bytes on the wire.
QByteArray wire(QByteArray text)
{
    // Each bar turns into a carriage return and line feed, so no text inside a row may hold a bar
    // of its own. The lengths in the rows count only the text between bars: "$3|1-5|" declares the
    // three bytes of "1-5".
    return text.replace('|', "\r\n");
}

QString entryText(const StreamEntry &entry)
{
    // An entry with a problem shows only that, after a "!", and its fields are left out; a good
    // one lists its fields in braces in the order they were read, as in "1-5{message={}}". A row
    // can so tell a flawed entry from one without fields.
    if (!entry.problem.isEmpty())
        return QString::fromLatin1(entry.id) + QLatin1Char('!') + entry.problem;
    QStringList fields;
    for (const auto &field : entry.fields)
        fields.append(QString::fromUtf8(field.first + '=' + field.second));
    return QString::fromLatin1(entry.id) + QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
}

// What reading the bytes as one reply to kind ("range" or "read") gives, in a line; the
// bytes reach the reader piece bytes at a time, all at once for 0.
QString readAs(const QString &kind, const QByteArray &bytes, qint64 entryBytes, qint64 maxElements, int piece)
{
    // The reader is new for each call, so no bytes left from one row or piece size reach the next.
    // Its limit comes from a default BrokerLink, the same source the expected texts use.
    ReplyReader reader(BrokerLink{}.replyBytes(), maxElements);
    redisReply *reply = nullptr;
    ReplyReader::Got got = ReplyReader::Got::Nothing;
    // The step is never zero, which would keep the loop below from advancing.
    const int step = piece > 0 ? piece : qMax(bytes.size(), 1);
    // The loop stops at the first reply or error; what is left of the bytes is then not fed. The
    // last piece may be shorter than the step, since mid() stops at the end.
    for (int at = 0; at < bytes.size() && got == ReplyReader::Got::Nothing; at += step) {
        reader.feed(bytes.mid(at, step));
        got = reader.next(&reply);
    }
    // Only a complete reply goes on to be read. For the other two outcomes the text is the
    // reader's verdict, so "incomplete" and "reader: " in a row mean that StreamReply was never
    // asked.
    switch (got) {
    case ReplyReader::Got::Nothing:
        return QStringLiteral("incomplete");
    case ReplyReader::Got::Broken:
        return QStringLiteral("reader: ") + reader.error();
    case ReplyReader::Got::Reply:
        break;
    }
    QString problem;
    QStringList parts;
    bool ok = false;
    if (kind == QLatin1String("range")) {
        QVector<StreamEntry> entries;
        // A false result concerns the range as a whole and fills problem. A flaw within one entry
        // can leave the result true and show in that entry alone, which entryText() makes visible.
        ok = StreamReply::readEntries(reply, entryBytes, &entries, &problem);
        for (const StreamEntry &entry : qAsConst(entries))
            parts.append(entryText(entry));
    } else {
        QVector<StreamBatch> batches;
        ok = StreamReply::readBatches(reply, entryBytes, &batches, &problem);
        for (const StreamBatch &batch : qAsConst(batches)) {
            QStringList entries;
            for (const StreamEntry &entry : batch.entries)
                entries.append(entryText(entry));
            parts.append(QString::fromUtf8(batch.key) + QLatin1Char(':') + entries.join(QLatin1Char(' ')));
        }
    }
    // The reply is freed only here, after the entries or batches have been read from it and put
    // into text.
    freeReplyObject(reply);
    return ok ? QStringLiteral("ok: ") + parts.join(QStringLiteral("; ")) : QStringLiteral("problem: ") + problem;
}

// An id of "1-5" and one field, "message", with the value "{}". It is still written with bars, so
// it must be joined to a row before wire() is called. Name and value make 7 + 2 = 9 bytes, which
// the row on the entry bound relies on.
const QByteArray OneEntry = "*2|$3|1-5|*2|$7|message|$2|{}|";

} // namespace

class tst_StreamReply : public QObject
{
    Q_OBJECT

private slots:
    void reply_data();
    void reply();
    void ids_data();
    void ids();
    void neighbours();
};

void tst_StreamReply::reply_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("entryBytes");
    QTest::addColumn<qint64>("maxElements");
    QTest::addColumn<QString>("expected");

    const qint64 bound = StreamReply::DefaultEntryBytes;
    const qint64 elements = ReplyReader::DefaultElements;
    // The connection's own bound on a reply, which the reader refuses a header beyond.
    const QString over = QStringLiteral("over the limit of %1 bytes").arg(BrokerLink{}.replyBytes());
    // An empty range is a good result: the text ends right after "ok: ", with its blank.
    QTest::newRow("range: no entries") << "range" << wire("*0|") << bound << elements << "ok: ";
    QTest::newRow("range: one entry") << "range" << wire("*1|" + OneEntry) << bound << elements << "ok: 1-5{message={}}";
    // The outer array holds one element, itself an empty array. Reading an id from it without
    // looking at its size would go past its end.
    QTest::newRow("range: an empty entry array")
        << "range" << wire("*1|*0|") << bound << elements << "problem: an entry is an array of 0, not an id and its fields";
    QTest::newRow("range: an integer") << "range" << wire(":3|") << bound << elements
                                       << "problem: a range of entries came as an integer";
    // The protocol has two ways to say nil, a bulk string and an array of length -1. Both must
    // give the same problem for a range.
    QTest::newRow("range: nil") << "range" << wire("$-1|") << bound << elements << "problem: a range of entries came as nil";
    QTest::newRow("range: nil array") << "range" << wire("*-1|") << bound << elements
                                      << "problem: a range of entries came as nil";
    QTest::newRow("range: an error") << "range" << wire("-ERR no|") << bound << elements
                                     << "problem: a range of entries came as an error";
    QTest::newRow("range: an entry that is a string")
        << "range" << wire("*1|$3|1-0|") << bound << elements << "problem: an entry is a string, not an id and its fields";
    QTest::newRow("range: an entry of three parts")
        << "range" << wire("*1|*3|$3|1-0|*0|*0|") << bound << elements
        << "problem: an entry is an array of 3, not an id and its fields";
    QTest::newRow("range: an id that is an integer")
        << "range" << wire("*1|*2|:1|*0|") << bound << elements << "problem: an entry's id is an integer, not MS-SEQ";
    QTest::newRow("range: an id that is an array")
        << "range" << wire("*1|*2|*0|*0|") << bound << elements << "problem: an entry's id is an array of 0, not MS-SEQ";
    QTest::newRow("range: an id without a dash")
        << "range" << wire("*1|*2|$2|15|*0|") << bound << elements << "problem: an entry's id is a string, not MS-SEQ";
    // The time is 2 to the power 64, one more than an unsigned 64-bit number holds; it must be
    // refused, not wrapped round to 0.
    QTest::newRow("range: an id past 64 bits")
        << "range" << wire("*1|*2|$22|18446744073709551616-0|*0|") << bound << elements
        << "problem: an entry's id is a string, not MS-SEQ";
    // From this row on the id is good and the flaw is in the fields, so the range as a whole is
    // "ok" and the problem stands with its entry.
    QTest::newRow("range: fields that are nil")
        << "range" << wire("*1|*2|$3|1-0|*-1|") << bound << elements
        << "ok: 1-0!entry 1-0 has nil for its fields, not names and values";
    QTest::newRow("range: a name without its value")
        << "range" << wire("*1|*2|$3|1-0|*1|$1|a|") << bound << elements
        << "ok: 1-0!entry 1-0 has an array of 1 for its fields, not names and values";
    QTest::newRow("range: a value that is an array")
        << "range" << wire("*1|*2|$3|1-0|*2|$1|a|*0|") << bound << elements
        << "ok: 1-0!entry 1-0 has an array of 0 among its fields";
    QTest::newRow("range: a value that is an integer")
        << "range" << wire("*1|*2|$3|1-0|*2|$1|a|:7|") << bound << elements
        << "ok: 1-0!entry 1-0 has an integer among its fields";
    // The four elements are two pairs, a=x and a=y. Neither value is preferred; the entry as a
    // whole gets the problem.
    QTest::newRow("range: a field named twice")
        << "range" << wire("*1|*2|$3|1-0|*4|$1|a|$1|x|$1|a|$1|y|") << bound << elements
        << "ok: 1-0!entry 1-0 names the field \"a\" twice";
    // The first entry holds 1 byte of name and 9 of value, 10 in all, against a bound of 9. The
    // second holds 7 + 2 = 9, exactly the bound, and passes: the bound is for one entry, not for
    // their sum.
    QTest::newRow("range: an entry above the bound, the next one read")
        << "range" << wire("*2|*2|$3|1-0|*2|$1|a|$9|123456789|" + OneEntry) << qint64(9) << elements
        << "ok: 1-0!entry 1-0 holds 10 bytes, more than the 9 an entry may; 1-5{message={}}";
    // No element follows the header, so a reader that trusted the count would wait and give
    // "incomplete". The error shows that the header alone is enough to refuse.
    QTest::newRow("range: a huge count, not followed")
        << "range" << wire("*2000000000|") << bound << elements
        << "reader: an array of 2000000000 elements, " + over;
    // The counts add up to 2 + 600 = 602, above 600, though neither is above it alone. The limit
    // therefore has to be kept over the nested arrays of a reply.
    QTest::newRow("range: counts within the bound alone, not together")
        << "range" << wire("*2|*600|") << bound << qint64(600) << "reader: a reply that declares more than 600 elements";
    // This count does not fit in 32 bits; it must still come back in the reader's own words and
    // with its full value.
    QTest::newRow("range: a count past what hiredis takes")
        << "range" << wire("*99999999999|") << bound << elements
        << "reader: an array of 99999999999 elements, " + over;
    QTest::newRow("range: a huge bulk length, not followed")
        << "range" << wire("*1|*2|$2000000000|") << bound << elements << "reader: a bulk string of 2000000000 bytes, " + over;
    // Three bytes of id are declared and two are there. That is no error, as the rest could still
    // come.
    QTest::newRow("range: a reply cut short") << "range" << wire("*1|*2|$3|1-") << bound << elements << "incomplete";
    QTest::newRow("range: not the protocol") << "range" << wire("?|") << bound << elements
                                             << "reader: a reply that starts with byte 0x3f";

    // A nil array is an ordinary outcome for a read, a result without batches, while the same
    // bytes are a problem for a range.
    QTest::newRow("read: the wait ran out") << "read" << wire("*-1|") << bound << elements << "ok: ";
    // The second stream has a key and no entries. It still gives a batch, shown as "b:" with
    // nothing after it.
    QTest::newRow("read: two streams")
        << "read" << wire("*2|*2|$1|a|*1|" + OneEntry + "*2|$1|b|*0|") << bound << elements << "ok: a:1-5{message={}}; b:";
    QTest::newRow("read: an empty stream array")
        << "read" << wire("*1|*0|") << bound << elements
        << "problem: a stream in a read came as an array of 0, not its key and entries";
    // The array has the right size, so the message names only "an array of 2"; it is the type of
    // the key that makes it wrong.
    QTest::newRow("read: a key that is an integer")
        << "read" << wire("*1|*2|:1|*0|") << bound << elements
        << "problem: a stream in a read came as an array of 2, not its key and entries";
    // The entries of a stream are held to the rules of a range, and the problem is worded as one.
    QTest::newRow("read: entries that are a string")
        << "read" << wire("*1|*2|$1|a|$1|b|") << bound << elements << "problem: a range of entries came as a string";
    QTest::newRow("read: an empty entry array")
        << "read" << wire("*1|*2|$1|a|*1|*0|") << bound << elements
        << "problem: an entry is an array of 0, not an id and its fields";
    QTest::newRow("read: a status") << "read" << wire("+OK|") << bound << elements << "problem: a read came back as a status";
}

void tst_StreamReply::reply()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, entryBytes);
    QFETCH(qint64, maxElements);
    QFETCH(QString, expected);

    // Both calls expect the same text, so neither the result nor the wording of an error may
    // depend on where the bytes are split, be it inside a count, a line end or a string.
    QCOMPARE(readAs(kind, bytes, entryBytes, maxElements, 0), expected);
    QCOMPARE(readAs(kind, bytes, entryBytes, maxElements, 1), expected);
}

void tst_StreamReply::ids_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << QByteArray("1700000000000-3") << true;
    // Both halves are 2 to the power 64 less one, the highest value each can hold.
    QTest::newRow("largest") << QByteArray("18446744073709551615-18446744073709551615") << true;
    QTest::newRow("past 64 bits") << QByteArray("18446744073709551616-0") << false;
    QTest::newRow("no sequence") << QByteArray("1700000000000") << false;
    QTest::newRow("empty sequence") << QByteArray("17-") << false;
    // This is an id with nothing before its dash, not the number minus one.
    QTest::newRow("no time") << QByteArray("-1") << false;
    // General number parsers often take a sign or a leading blank. An id may hold neither, or two
    // texts could stand for one id.
    QTest::newRow("a sign") << QByteArray("+1-1") << false;
    QTest::newRow("a space") << QByteArray("1- 1") << false;
    QTest::newRow("two dashes") << QByteArray("1-1-1") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_StreamReply::ids()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);

    StreamId id;
    QCOMPARE(StreamId::parse(text, &id), valid);
    // A valid id must give back the very text it was parsed from. After a failed parse nothing is
    // asked of id.
    if (valid)
        QCOMPARE(id.text(), text);
}

void tst_StreamReply::neighbours()
{
    // With all bits set in both halves there is no id after this one, and after() has to say so by
    // returning false, not wrap round to 0-0.
    const StreamId largest{~0ULL, ~0ULL};
    StreamId next;
    QVERIFY(!largest.after(&next));
    // A full sequence carries into the time: what follows 5-18446744073709551615 is 6-0.
    QVERIFY(StreamId({5, ~0ULL}).after(&next));
    QCOMPARE(next.text(), QByteArray("6-0"));
    // Going back from sequence 0 borrows from the time, so 6-0 gives 5 with the largest sequence;
    // 6-3 needs no borrowing and gives 6-2.
    QCOMPARE(StreamId({6, 0}).before().text(), QByteArray("5-18446744073709551615"));
    QCOMPARE(StreamId({6, 3}).before().text(), QByteArray("6-2"));
    // The lowest id has none before it and stays 0-0; counting down would wrap to the largest.
    QCOMPARE(StreamId().before().text(), QByteArray("0-0"));
    // The time is compared ahead of the sequence: 5-9 comes before 6-0 although 9 is more than 0.
    QVERIFY(StreamId({5, 9}) < StreamId({6, 0}));
    QVERIFY(StreamId({6, 0}) <= StreamId({6, 0}));
}

// The bytes are handed straight to the reader, so the tests need neither an application object nor
// an event loop.
QTEST_APPLESS_MAIN(tst_StreamReply)
#include "tst_streamreply.moc"
