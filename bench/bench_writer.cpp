// The compact writer of our own beside Qt's, on a lesson's answer items: the same text,
// byte for byte, from both.
#include "benchmarks.h"

#include "benchrig.h"
#include "comparisons.h"
#include "interleaved.h"
#include "jsonwriter.h"

#include <QJsonDocument>

namespace {

void compactWriter(benchmark::State &state)
{
    const QJsonArray items = answerItems(int(state.range(0)));
    const QByteArray expected = QJsonDocument(items).toJson(QJsonDocument::Compact);
    if (JsonWriter::write(items) != expected) {
        state.SkipWithError("the writers disagree");
        return;
    }
    QByteArray ours;
    QByteArray qt;
    Interleaved::run(
        state, [&] { ours = JsonWriter::write(items); },
        [&] { qt = QJsonDocument(items).toJson(QJsonDocument::Compact); }, [] {}, "ours", "qt");
    benchmark::DoNotOptimize(ours.constData());
    benchmark::DoNotOptimize(qt.constData());
}

} // namespace

void registerWriterBenchmarks()
{
    registerPair("CompactWriter", compactWriter, {1, 100, 10000}, 0, 0.7, "ours", "qt");
}
