// Broker replies: the input is what a broker, or anything on the path to it, sends. Its
// bytes go through the broker connection's own reply reader, bounds included, a few at a
// time as a socket would hand them over; each reply is read as the answer to a range and
// to a read, and every entry goes past the gates of a student's process and of the
// teacher's, and an answer through the rule of what a student may say, as the dev host
// delivers them.
//
// The first byte cuts the rest into chunks of 1 to 64 bytes.
#include "fuzzing.h"
#include "relay/answerrule.h"
#include "relay/brokersettings.h"
#include "relay/lessongate.h"
#include "relay/replyreader.h"
#include "relay/streamreply.h"
#include "tamselprotocol.h"

#include <QJsonArray>

#include <hiredis/hiredis.h>

namespace {

// Small, so that an input of a few kilobytes can cross it.
constexpr qint64 EntryBytes = 512;

const BrokerSettings &settings()
{
    static const BrokerSettings lesson = [] {
        BrokerSettings made;
        QString problem;
        made.setLesson(QStringLiteral("maths-7b"), &problem);
        return made;
    }();
    return lesson;
}

void checkEntry(const StreamEntry &entry)
{
    StreamId id;
    FUZZ_CHECK(StreamId::parse(entry.id, &id) && id.text() == entry.id);
    FUZZ_CHECK(id.before() <= id);
    StreamId next;
    FUZZ_CHECK(!id.after(&next) || id < next);
    qint64 bytes = 0;
    for (const auto &field : entry.fields)
        bytes += field.first.size() + field.second.size();
    FUZZ_CHECK(!entry.problem.isEmpty() || bytes <= EntryBytes);
}

struct Gates
{
    StudentGate student{settings().lesson};
    TeacherGate teacher;

    void pass(const QByteArray &key, const StreamEntry &entry)
    {
        checkEntry(entry);
        LessonEntry lessonEntry;
        QString why;
        const bool admitted = student.admit(entry, &lessonEntry, &why);
        FUZZ_CHECK(admitted || !why.isEmpty());
        FUZZ_CHECK(!admitted || (entry.problem.isEmpty() && lessonEntry.brokerId == QString::fromLatin1(entry.id)));
        const int seat = settings().seatOfAnswers(key);
        FUZZ_CHECK(seat == 0 || settings().answerStream(seat) == key);
        QJsonObject message;
        if (!teacher.admit(qMax(seat, 1), entry, &message, &why))
            return;
        FUZZ_CHECK(entry.problem.isEmpty());
        QJsonObject change;
        if (!AnswerRule::rebuild(message, &change, &why))
            return;
        // A student's answer reaches the teacher as a change holding its items alone.
        FUZZ_CHECK(change.keys() == QStringList({QStringLiteral("data"), QStringLiteral("type")}));
        FUZZ_CHECK(change.value(QLatin1String(Protocol::DataKey)).toObject().keys()
                   == QStringList{QLatin1String(Protocol::ItemsKey)});
    }
};

void readReply(const redisReply *reply, Gates &gates)
{
    QVector<StreamEntry> entries;
    QString problem;
    if (StreamReply::readEntries(reply, EntryBytes, &entries, &problem)) {
        for (const StreamEntry &entry : qAsConst(entries))
            gates.pass(settings().lessonStream(), entry);
    } else {
        FUZZ_CHECK(!problem.isEmpty());
    }
    QVector<StreamBatch> batches;
    problem.clear();
    if (StreamReply::readBatches(reply, EntryBytes, &batches, &problem)) {
        for (const StreamBatch &batch : qAsConst(batches)) {
            for (const StreamEntry &entry : batch.entries)
                gates.pass(batch.key, entry);
        }
    } else {
        FUZZ_CHECK(!problem.isEmpty());
    }
    StreamReply::text(reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = Fuzzing::bytesOf(data + 1, size - 1);
    const int chunk = 1 + data[0] % 64;
    ReplyReader reader(4096);
    Gates gates;
    for (int at = 0; at < bytes.size(); at += chunk) {
        reader.feed(bytes.mid(at, chunk));
        redisReply *reply = nullptr;
        ReplyReader::Got got;
        while ((got = reader.next(&reply)) == ReplyReader::Got::Reply) {
            readReply(reply, gates);
            freeReplyObject(reply);
        }
        if (got == ReplyReader::Got::Broken) {
            FUZZ_CHECK(!reader.error().isEmpty());
            const QByteArrayList leading = reader.leading();
            FUZZ_CHECK(leading.size() <= RespScanner::LeadingStrings);
            for (const QByteArray &string : leading)
                FUZZ_CHECK(string.size() <= RespScanner::LeadingBytes);
            break;
        }
    }
    return 0;
}
