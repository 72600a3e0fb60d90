// Changes and adds nested deeper than any JSON text a parser takes, built in code as a
// host may build them: the same value built twice apart goes to two ready windows before
// the event loop runs. The input gives the depth, each level's kind and the leaves.
//
// Input: byte 0 holds flags (bit 0: the second value differs at its leaf; bit 1: it is
// the first value itself, sharing its data; bit 2: they go as adds, not changes); bytes 1
// to 3 the depth: with the top bit of byte 1 set, at most MostLevels, otherwise at most
// a little past what a page takes, which is quick to try; each bit of the rest makes a
// level an object rather than an array, repeating.
#include "fakehost.h"
#include "fuzzing.h"
#include "pagerecorder.h"
#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Past what a default 8 MiB stack takes of a recursion over every level.
constexpr int MostLevels = 200000;
// The depths around the page's limit.
constexpr int NearLevels = 2048;
// A change's items may nest 1,023 levels, their array counted as one; an add's data 1,023.
constexpr int ItemsLevels = 1023;

QJsonValue build(const QByteArray &kinds, int levels, int leaf)
{
    QJsonValue value = leaf;
    const int bits = kinds.size() * 8;
    for (int level = 0; level < levels; ++level) {
        const bool object = bits && (uchar(kinds.at((level % bits) / 8)) >> (level % 8) & 1);
        if (object)
            value = QJsonObject{{QStringLiteral("v"), value}};
        else
            value = QJsonArray{value};
    }
    return value;
}

// Freed from the outside in, as a whole it would be freed by a recursion as deep as it.
void dismantle(QJsonValue value)
{
    while (value.isArray() || value.isObject()) {
        const QJsonValue inner = value.isArray() ? value.toArray().at(0) : value.toObject().value(QStringLiteral("v"));
        value = inner;
    }
}

QJsonObject messageOf(bool add, const QJsonValue &value)
{
    if (add)
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("add")}, {QStringLiteral("data"), value}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), QJsonArray{value}}}}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4)
        return 0;
    const bool differ = data[0] & 1;
    const bool shared = data[0] & 2;
    const bool add = data[0] & 4;
    const uint depth = uint(data[1] & 0x7f) << 16 | uint(data[2]) << 8 | data[3];
    const int levels = int(depth % uint((data[1] & 0x80) ? MostLevels + 1 : NearLevels + 1));
    const QByteArray kinds = Fuzzing::bytesOf(data + 4, size - 4);

    FakeHost host;
    TamselPlugin plugin;
    plugin.m_pHost = &host;
    plugin.init();
    PluginWebView *first = Fuzzing::createWindow(plugin);
    PluginWebView *second = Fuzzing::createWindow(plugin);
    const QJsonObject opening{{QStringLiteral("type"), QStringLiteral("add")}};
    for (PluginWebView *view : {first, second}) {
        plugin.recvData(view, opening);
        emit view->sig_ready(QJsonObject());
    }
    PageRecorder firstPage(first);
    PageRecorder secondPage(second);

    // A change's items sit in their own array; an add's data is the value itself.
    const bool taken = levels + (add ? 0 : 1) <= ItemsLevels;
    QJsonValue one = build(kinds, levels, 1);
    QJsonValue other = shared ? one : build(kinds, levels, differ ? 2 : 1);
    host.requests.clear();
    plugin.recvData(first, messageOf(add, one));
    plugin.recvData(second, messageOf(add, other));
    if (add) {
        FUZZ_CHECK(host.requests.size() == (taken ? 2 : 0));
        FUZZ_CHECK(firstPage.calls.isEmpty() && secondPage.calls.isEmpty());
    } else {
        FUZZ_CHECK(firstPage.calls.size() == (taken ? 1 : 0));
        FUZZ_CHECK(secondPage.calls.size() == firstPage.calls.size());
        if (shared || !differ)
            FUZZ_CHECK(firstPage.calls == secondPage.calls);
    }
    QCoreApplication::processEvents();
    delete first;
    delete second;
    dismantle(std::exchange(one, QJsonValue()));
    dismantle(std::exchange(other, QJsonValue()));
    return 0;
}
