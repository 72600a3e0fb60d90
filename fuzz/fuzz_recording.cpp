// Recordings as a replay reads them: the input is the file, JSON Lines or not.
#include "fuzzing.h"
#include "traffic/recordedlesson.h"
#include "traffic/recordingreader.h"

#include <QBuffer>

namespace {

const QString Name = QStringLiteral("lesson.jsonl");

void checkDelivery(const TrafficLog::Entry &delivery)
{
    FUZZ_CHECK(delivery.crossing == TrafficLog::Crossing::HostToPlugin);
    FUZZ_CHECK(delivery.name == QLatin1String("recvData") || delivery.name == QLatin1String("closeWidget"));
    // Rebuilding the name from the parsed seat pins its one spelling: seat 7 must come from
    // exactly "student 7", so "student 07" fails here.
    const int seat = Recording::seatOf(delivery.window);
    FUZZ_CHECK(seat >= 1 && seat <= 999);
    FUZZ_CHECK(delivery.window == QStringLiteral("student %1").arg(seat));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = Fuzzing::bytesOf(data, size);
    // QBuffer works on this array without copying it, so bytes is declared first and outlives the
    // device.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    RecordedLesson lesson;
    QString problem;
    // A refused input ends here, and its problem text must start with the file name and a colon.
    if (!lesson.read(&device, Name, &problem)) {
        FUZZ_CHECK(problem.startsWith(Name + QLatin1Char(':')));
        return 0;
    }
    FUZZ_CHECK(problem.isEmpty());
    // Has to pass before constFirst below, which needs a non-empty list.
    FUZZ_CHECK(!lesson.deliveries.isEmpty());
    FUZZ_CHECK(lesson.afterReady.size() == lesson.deliveries.size());
    FUZZ_CHECK(lesson.deliveries.constFirst().msecs >= 0
               && lesson.deliveries.constFirst().msecs <= qint64(RecordingReader::MaxTimeMsecs));
    // Played one after another, never more than the longest wait apart.
    for (int i = 0; i < lesson.deliveries.size(); ++i) {
        checkDelivery(lesson.deliveries.at(i));
        if (i > 0) {
            // Equal times pass as a gap of 0; a time earlier than its predecessor's gives a
            // negative gap and fails.
            const qint64 gap = lesson.deliveries.at(i).msecs - lesson.deliveries.at(i - 1).msecs;
            FUZZ_CHECK(gap >= 0 && gap <= RecordedLesson::MaxGapMsecs);
        }
    }
    for (const QString &note : qAsConst(lesson.notes))
        FUZZ_CHECK(note.startsWith(Name + QLatin1Char(':')));
    // Whatever was read, read again, reads the same.
    device.seek(0);
    // A second, fresh object keeps what the first read stored out of the result. Deliveries are
    // compared by count, notes by their text.
    RecordedLesson again;
    FUZZ_CHECK(again.read(&device, Name, &problem));
    FUZZ_CHECK(again.deliveries.size() == lesson.deliveries.size() && again.notes == lesson.notes);
    return 0;
}
