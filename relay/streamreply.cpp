/*
 * Turns hiredis's reply trees into stream ids, entries and batches that hold their own copies of
 * the bytes. readBatches checks each stream's pair and leaves its entries to readEntries, which
 * passes them one by one to readEntry. A broken structure or an unreadable id fails the whole
 * call, while bad fields only mark their own entry, because its id is enough to go on from.
 */
#include "streamreply.h"

#include <hiredis/hiredis.h>

#include <limits>

namespace {

constexpr quint64 Largest = std::numeric_limits<quint64>::max();

// The digits are checked by hand so that signs and spaces are refused. Twenty digits is the length
// of the largest 64-bit value, 18446744073709551615; a larger number of that length is caught by
// toULongLong through ok.
bool number(const QByteArray &digits, quint64 *value)
{
    if (digits.isEmpty() || digits.size() > 20)
        return false;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *value = digits.toULongLong(&ok);
    return ok;
}

bool isText(const redisReply *reply)
{
    return reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_STATUS);
}

// An array that claims elements but has no element table is refused here, so callers can index it
// up to its count.
bool isArray(const redisReply *reply)
{
    return reply && reply->type == REDIS_REPLY_ARRAY && (reply->elements == 0 || reply->element);
}

QString typeName(const redisReply *reply)
{
    if (!reply)
        return QStringLiteral("nothing");
    switch (reply->type) {
    case REDIS_REPLY_STRING:
        return QStringLiteral("a string");
    case REDIS_REPLY_ARRAY:
        return QStringLiteral("an array of %1").arg(reply->elements);
    case REDIS_REPLY_INTEGER:
        return QStringLiteral("an integer");
    case REDIS_REPLY_NIL:
        return QStringLiteral("nil");
    case REDIS_REPLY_STATUS:
        return QStringLiteral("a status");
    case REDIS_REPLY_ERROR:
        return QStringLiteral("an error");
    }
    return QStringLiteral("a reply of type %1").arg(reply->type);
}

// [id, [name, value, ...]]; false when not even the id can be read.
bool readEntry(const redisReply *reply, qint64 entryBytes, StreamEntry *entry, QString *problem)
{
    if (!isArray(reply) || reply->elements != 2) {
        *problem = QStringLiteral("an entry is %1, not an id and its fields").arg(typeName(reply));
        return false;
    }
    StreamId id;
    if (!isText(reply->element[0]) || !StreamId::parse(StreamReply::text(reply->element[0]), &id)) {
        *problem = QStringLiteral("an entry's id is %1, not MS-SEQ").arg(typeName(reply->element[0]));
        return false;
    }
    // The id is written anew from the parsed numbers, so that equal ids have equal text: "007-01"
    // becomes "7-1".
    entry->id = id.text();
    const redisReply *fields = reply->element[1];
    if (!isArray(fields) || fields->elements % 2 != 0) {
        entry->problem = QStringLiteral("entry %1 has %2 for its fields, not names and values")
                             .arg(QString::fromLatin1(entry->id), typeName(fields));
        return true;
    }
    // Names and values both count towards the size, and types and total are checked in full before
    // any field is copied.
    qint64 bytes = 0;
    for (size_t i = 0; i < fields->elements; ++i) {
        if (!isText(fields->element[i])) {
            entry->problem = QStringLiteral("entry %1 has %2 among its fields")
                                 .arg(QString::fromLatin1(entry->id), typeName(fields->element[i]));
            return true;
        }
        bytes += qint64(fields->element[i]->len);
    }
    if (bytes > entryBytes) {
        entry->problem = QStringLiteral("entry %1 holds %2 bytes, more than the %3 an entry may")
                             .arg(QString::fromLatin1(entry->id)).arg(bytes).arg(entryBytes);
        return true;
    }
    for (size_t i = 0; i < fields->elements; i += 2) {
        const QByteArray name = StreamReply::text(fields->element[i]);
        // Nothing this system writes names a field twice; which one to believe is no question to answer.
        if (entry->hasField(name)) {
            // The pairs read so far are dropped, so an entry with a problem has no fields.
            entry->fields.clear();
            entry->problem = QStringLiteral("entry %1 names the field \"%2\" twice")
                                 .arg(QString::fromLatin1(entry->id), QString::fromUtf8(name.left(64)));
            return true;
        }
        entry->fields.append({name, StreamReply::text(fields->element[i + 1])});
    }
    return true;
}

} // namespace

bool StreamId::parse(const QByteArray &text, StreamId *id)
{
    // The text is split at the first dash, so "1-2-3" fails on the second part "2-3", and "-5" and
    // "5-" fail for a missing number. The first number may be stored before the second one fails,
    // so id is good only when this returns true.
    const int dash = text.indexOf('-');
    return dash > 0 && number(text.left(dash), &id->ms) && number(text.mid(dash + 1), &id->seq);
}

QByteArray StreamId::text() const
{
    return QByteArray::number(ms) + '-' + QByteArray::number(seq);
}

StreamId StreamId::before() const
{
    if (seq > 0)
        return StreamId{ms, seq - 1};
    // Below N-0 comes the largest sequence of the millisecond before: 5-0 gives
    // 4-18446744073709551615.
    if (ms > 0)
        return StreamId{ms - 1, Largest};
    return StreamId{};
}

bool StreamId::after(StreamId *next) const
{
    // The reverse carry: 5-18446744073709551615 gives 6-0. For the largest id next is left
    // untouched.
    if (seq < Largest)
        *next = StreamId{ms, seq + 1};
    else if (ms < Largest)
        *next = StreamId{ms + 1, 0};
    else
        return false;
    return true;
}

// A missing field and one with an empty value both give an empty result; hasField tells them
// apart.
QByteArray StreamEntry::field(const QByteArray &name) const
{
    for (const auto &field : fields) {
        if (field.first == name)
            return field.second;
    }
    return QByteArray();
}

bool StreamEntry::hasField(const QByteArray &name) const
{
    for (const auto &field : fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

// The length is taken from the reply and not from a closing zero, so zero bytes inside a value are
// kept. It is capped at the largest int before the cast, which could otherwise turn negative.
QByteArray StreamReply::text(const redisReply *reply)
{
    return reply && (isText(reply) || reply->type == REDIS_REPLY_ERROR) && (reply->len == 0 || reply->str)
               ? QByteArray(reply->str, int(qMin<size_t>(reply->len, size_t(std::numeric_limits<int>::max()))))
               : QByteArray();
}

bool StreamReply::isError(const redisReply *reply)
{
    return reply && reply->type == REDIS_REPLY_ERROR;
}

// Entries are appended as they are read, so after false the list may already hold those before the
// unreadable one.
bool StreamReply::readEntries(const redisReply *reply, qint64 entryBytes, QVector<StreamEntry> *entries,
                              QString *problem)
{
    if (!isArray(reply)) {
        *problem = QStringLiteral("a range of entries came as %1").arg(typeName(reply));
        return false;
    }
    for (size_t i = 0; i < reply->elements; ++i) {
        StreamEntry entry;
        if (!readEntry(reply->element[i], entryBytes, &entry, problem))
            return false;
        entries->append(entry);
    }
    return true;
}

bool StreamReply::readBatches(const redisReply *reply, qint64 entryBytes, QVector<StreamBatch> *batches,
                              QString *problem)
{
    // Nil is a success that adds no batch, so the caller sees an expired wait as true with nothing
    // new.
    if (reply && reply->type == REDIS_REPLY_NIL)
        return true;
    if (!isArray(reply)) {
        *problem = QStringLiteral("a read came back as %1").arg(typeName(reply));
        return false;
    }
    for (size_t i = 0; i < reply->elements; ++i) {
        const redisReply *stream = reply->element[i];
        if (!isArray(stream) || stream->elements != 2 || !isText(stream->element[0])) {
            *problem = QStringLiteral("a stream in a read came as %1, not its key and entries").arg(typeName(stream));
            return false;
        }
        StreamBatch batch;
        batch.key = text(stream->element[0]);
        // A batch is added only once its entries have all been read. When one stream fails, the
        // streams before it stay in batches and nothing of the failed one does.
        if (!readEntries(stream->element[1], entryBytes, &batch.entries, problem))
            return false;
        batches->append(batch);
    }
    return true;
}
