#include "bareroundtrip.h"

#include "monotonic.h"

#include <hiredis/hiredis.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

const char Stream[] = "tamsel:bench:bare";
// Time for the server to take the reader's XREAD and block it before the XADD comes.
constexpr int ReaderSettlesMicros = 500;

struct ContextFree
{
    void operator()(redisContext *context) const { redisFree(context); }
};
struct ReplyFree
{
    void operator()(void *reply) const { freeReplyObject(reply); }
};
using Context = std::unique_ptr<redisContext, ContextFree>;
using Reply = std::unique_ptr<redisReply, ReplyFree>;

Context connect(const QString &host, int port, QString *error)
{
    Context context(redisConnect(host.toUtf8().constData(), port));
    if (!context || context->err) {
        *error = QStringLiteral("cannot reach the broker: %1")
                     .arg(context ? QString::fromUtf8(context->errstr) : QStringLiteral("out of memory"));
        return nullptr;
    }
    return context;
}

// The id of the one entry in an XREAD reply: [[stream, [[id, fields]]]].
std::string readId(const redisReply *reply)
{
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 1)
        return std::string();
    const redisReply *stream = reply->element[0];
    if (stream->type != REDIS_REPLY_ARRAY || stream->elements != 2)
        return std::string();
    const redisReply *entries = stream->element[1];
    if (entries->type != REDIS_REPLY_ARRAY || entries->elements != 1)
        return std::string();
    const redisReply *entry = entries->element[0];
    if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 1 || entry->element[0]->type != REDIS_REPLY_STRING)
        return std::string();
    return std::string(entry->element[0]->str, entry->element[0]->len);
}

} // namespace

BareRoundTrips measureBareRoundTrips(const QString &host, int port, int count, int payloadBytes, int pauseMicros)
{
    BareRoundTrips result;
    const Context writer = connect(host, port, &result.error);
    const Context reader = writer ? connect(host, port, &result.error) : nullptr;
    if (!reader)
        return result;
    Reply(static_cast<redisReply *>(redisCommand(writer.get(), "DEL %s", Stream)));

    const std::string payload(size_t(qMax(1, payloadBytes)), 'x');
    std::string last = "0-0";
    result.micros.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        redisAppendCommand(reader.get(), "XREAD COUNT 1 BLOCK 5000 STREAMS %s %s", Stream, last.c_str());
        for (int done = 0; !done;) {
            if (redisBufferWrite(reader.get(), &done) != REDIS_OK) {
                result.error = QStringLiteral("the reader's connection failed");
                return result;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(qMax(ReaderSettlesMicros, pauseMicros)));

        const std::int64_t sent = monotonicNanos();
        const Reply added(static_cast<redisReply *>(redisCommand(
            writer.get(), "XADD %s MAXLEN ~ 1000 * message %b", Stream, payload.data(), payload.size())));
        void *got = nullptr;
        const int status = redisGetReply(reader.get(), &got);
        const std::int64_t arrived = monotonicNanos();
        const Reply read(static_cast<redisReply *>(got));
        if (!added || added->type != REDIS_REPLY_STRING || status != REDIS_OK) {
            result.error = QStringLiteral("a round trip failed: %1")
                               .arg(QString::fromUtf8(added && added->type == REDIS_REPLY_ERROR ? added->str : reader->errstr));
            return result;
        }
        const std::string id(added->str, added->len);
        if (readId(read.get()) != id) {
            result.error = QStringLiteral("the reader got another entry than the one just added");
            return result;
        }
        last = id;
        result.micros.push_back(double(arrived - sent) / 1000.0);
    }
    Reply(static_cast<redisReply *>(redisCommand(writer.get(), "DEL %s", Stream)));
    return result;
}
