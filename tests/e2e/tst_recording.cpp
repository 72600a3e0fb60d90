// Recordings read back for a replay: which deliveries it plays, at what times, and how
// it refuses what a dev host never wrote or could not read within its bounds.
#include "traffic/recordedlesson.h"
#include "traffic/recordingreader.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The reader is handed this name with the data, and the expected notes and problems below spell it
// out, as in "lesson.jsonl:2:", so a change here has to be made in those texts too.
const QString Name = QStringLiteral("lesson.jsonl");
const QString Add = QStringLiteral(R"({"data":{"data":{"lessonCode":"L1"},"items":[]},"type":"add"})");
const QString Change = QStringLiteral(R"({"data":{"items":[1]},"type":"change"})");

// Compact JSON has no line break of its own, so the newline added at the end makes each crossing
// exactly one line. The payload goes in as a string, not as a nested object, so its quotes are
// escaped within the line.
QByteArray line(double time, const char *crossing, const char *window, const char *call, const QString &payload = QString())
{
    return QJsonDocument(QJsonObject{{QStringLiteral("time"), time},
                                     {QStringLiteral("crossing"), QLatin1String(crossing)},
                                     {QStringLiteral("window"), QLatin1String(window)},
                                     {QStringLiteral("call"), QLatin1String(call)},
                                     {QStringLiteral("payload"), payload}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

QByteArray add(double time, const char *window = "student 1")
{
    return line(time, "host-to-plugin", window, "recvData", Add);
}

QByteArray change(double time, const char *window = "student 1")
{
    return line(time, "host-to-plugin", window, "recvData", Change);
}

// A line of exactly this many bytes, its newline not counted, that is still a crossing.
QByteArray paddedAdd(int bytes)
{
    // Spaces after a JSON value are ignored by a parser, so the padding changes the length of the
    // line and not its meaning. The size asked for must be at least that of the bare line, about a
    // hundred bytes or more.
    QByteArray padded = add(0);
    // The newline comes off before the padding and goes back on after it, so the spaces count
    // towards the line's length.
    padded.chop(1);
    return padded + QByteArray(bytes - padded.size(), ' ') + '\n';
}

} // namespace

class tst_Recording : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDeliveries_data();
    void readsTheDeliveries();
    void refusesWhatItCannotRead_data();
    void refusesWhatItCannotRead();
    void refusesALargeFileUnread();
};

// Each row expects one time and one ready flag per delivery played, in the same order, and the
// notes the reader leaves.
void tst_Recording::readsTheDeliveries_data()
{
    QTest::addColumn<QByteArray>("recording");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<bool>>("afterReady");
    QTest::addColumn<QStringList>("notes");

    // This line is not played itself. It shows only in the flag of the delivery that follows it.
    const QByteArray ready = line(5, "page-to-plugin", "student 1", "ready", QStringLiteral("{}"));
    // Of the six lines three are played: the add at 0, the change at 10 and the close at 12. The
    // page's ready, the plugin's call to the page and the teacher's delivery are passed over. The
    // ready at 5 lies between the add and the change, so the flags run false, true, true.
    QTest::newRow("a lesson") << add(0) + ready + line(6, "plugin-to-page", "student 1", "onSomethingAdded")
                                     + line(7, "host-to-plugin", "teacher", "recvData", Change) + change(10)
                                     + line(12, "host-to-plugin", "student 1", "closeWidget")
                              << QList<qint64>{0, 10, 12} << QList<bool>{false, true, true} << QStringList();
    // The second add, at 10, comes after the ready and is flagged. It also starts a new wait: no
    // ready follows it, so the change at 20 is not flagged.
    QTest::newRow("ready again only after the next add")
        << add(0) + ready + add(10) + change(20) << QList<qint64>{0, 10, 20} << QList<bool>{false, true, false}
        << QStringList();
    // The lines skipped here are an empty one at the start, one of two spaces and a carriage
    // return, and one of a carriage return alone.
    QTest::newRow("blank lines and CRLF") << "\n" + add(0) + "  \r\n\r\n" + change(3).replace('\n', "\r\n")
                                          << QList<qint64>{0, 3} << QList<bool>{false, false} << QStringList();
    // Trimming takes away the last newline, and the change must still be read as a whole line.
    QTest::newRow("no newline at the end") << add(0) + change(3).trimmed() << QList<qint64>{0, 3}
                                           << QList<bool>{false, false} << QStringList();
    // The change at 20 comes after 500, so it plays at 500. The next gap is taken between the
    // recorded times, 30 - 20 = 10, and added to the played time, which gives 510.
    QTest::newRow("a time earlier than the one before plays at once")
        << add(500) + change(20) + change(30) << QList<qint64>{500, 500, 510} << QList<bool>{false, false, false}
        << QStringList();
    // The cut moves all that follows: 1000 + 600000 = 601000, and the change recorded 60000 later
    // plays at 661000. The seconds in the note are cut off rather than rounded, 2147483.648 to
    // 2147483.
    QTest::newRow("a gap of 2^31 ms cut to 10 minutes")
        << add(1000) + change(1000 + 2147483648.0) + change(1000 + 2147483648.0 + 60000)
        << QList<qint64>{1000, 601000, 661000} << QList<bool>{false, false, false}
        << QStringList{QStringLiteral("lesson.jsonl:2: 2147483 s after the delivery before it; played 600 s after it")};
    // Ten minutes exactly is still kept, and without a note.
    QTest::newRow("the longest gap kept") << add(0) + change(600000) << QList<qint64>{0, 600000}
                                          << QList<bool>{false, false} << QStringList();
    // The time 2^53 is itself allowed. The first delivery keeps its recorded time, so the times
    // played do not start from 0.
    QTest::newRow("the latest time") << add(9007199254740992.0) + change(9007199254740992.0)
                                     << QList<qint64>{9007199254740992LL, 9007199254740992LL}
                                     << QList<bool>{false, false} << QStringList();
    // Together with the refusal of one byte more below, this row pins the bound to the byte.
    QTest::newRow("a line as long as a line may be")
        << paddedAdd(RecordingReader::MaxLineBytes) << QList<qint64>{0} << QList<bool>{false} << QStringList();
}

void tst_Recording::readsTheDeliveries()
{
    QFETCH(QByteArray, recording);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<bool>, afterReady);
    QFETCH(QStringList, notes);

    QBuffer device(&recording);
    QVERIFY(device.open(QIODevice::ReadOnly));
    RecordedLesson lesson;
    QString problem;
    QVERIFY2(lesson.read(&device, Name, &problem), qPrintable(problem));
    QList<qint64> read;
    // Only the times are compared, which is enough to tell which lines were played, as the rows
    // give different times to the lines that matter.
    for (const TrafficLog::Entry &delivery : qAsConst(lesson.deliveries))
        read.append(delivery.msecs);
    QCOMPARE(read, times);
    QCOMPARE(lesson.afterReady.toList(), afterReady);
    QCOMPARE(lesson.notes, notes);
}

// The texts are compared whole. Where a line is at fault it is the second, after a good add, so
// the count of lines is tested as well. In the row of more than 64 MiB the blank lines make
// exactly 64 MiB, each within the bound for a line, and the add before them takes the total over.
void tst_Recording::refusesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("recording");
    QTest::addColumn<QString>("problem");

    QTest::newRow("not JSON") << add(0) + "{\"time\":\n" << QStringLiteral("lesson.jsonl:2: not a recorded crossing");
    QTest::newRow("an unknown crossing") << add(0) + line(1, "sideways", "student 1", "recvData", Change)
                                         << QStringLiteral("lesson.jsonl:2: not a recorded crossing");
    QTest::newRow("a negative time") << add(0) + change(-1) << QStringLiteral("lesson.jsonl:2: not a recorded crossing");
    // A double cannot hold 2^53 + 1, so 2^53 + 2 is the first time above the bound that a
    // recording can express.
    QTest::newRow("a time past 2^53 ms") << add(0) + change(9007199254740994.0)
                                         << QStringLiteral("lesson.jsonl:2: not a recorded crossing");
    // Converting a double this large to a 64-bit integer is undefined in C++, so the bound has to
    // be tested on the double.
    QTest::newRow("a time of 1e300 ms") << add(0) + change(1e300)
                                        << QStringLiteral("lesson.jsonl:2: not a recorded crossing");
    QTest::newRow("a line longer than 16 MiB")
        << add(0) + paddedAdd(RecordingReader::MaxLineBytes + 1)
        << QStringLiteral("lesson.jsonl:2: longer than 16 MiB, the most a line of a recording holds");
    // Read as it comes, as from a pipe: the bound holds for what was read.
    QTest::newRow("more than 64 MiB read")
        << add(0) + (QByteArray(1024 * 1024 - 1, ' ') + '\n').repeated(64)
        << QStringLiteral("lesson.jsonl: larger than 64 MiB, the most a replay reads");
    // Each of these lines is a proper crossing, so reading gets to the end and the problem names
    // no line. Creating a student's widget does not count as a delivery, and neither does the
    // plugin's add to the page.
    QTest::newRow("no delivery to a student")
        << line(0, "host-to-plugin", "teacher", "start") + line(1, "host-to-plugin", "student 1", "createWidget")
               + line(2, "plugin-to-page", "student 1", "onSomethingAdded", Add)
        << QStringLiteral("lesson.jsonl: no delivery to a student to play");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("lesson.jsonl: no delivery to a student to play");
}

void tst_Recording::refusesWhatItCannotRead()
{
    QFETCH(QByteArray, recording);
    QFETCH(QString, problem);

    QBuffer device(&recording);
    QVERIFY(device.open(QIODevice::ReadOnly));
    RecordedLesson lesson;
    QString read;
    QVERIFY(!lesson.read(&device, Name, &read));
    QCOMPARE(read, problem);
}

// A file over the bound is refused by its size, before a byte of it is read: it is
// sparse here, and its one line would be no crossing.
void tst_Recording::refusesALargeFileUnread()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Name);
    QFile large(path);
    QVERIFY(large.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing any data, so 300 MiB cost hardly any time here.
    QVERIFY(large.resize(300 * 1024 * 1024));
    large.close();

    QFile file;
    QString problem;
    // The problem starts with the path as it was passed in, and the file object must be left
    // closed after a refusal.
    QVERIFY(!RecordingReader::openFile(&file, path, &problem));
    QCOMPARE(problem, path + QStringLiteral(": larger than 64 MiB, the most a replay reads"));
    QVERIFY(!file.isOpen());
}

QTEST_GUILESS_MAIN(tst_Recording)
#include "tst_recording.moc"
