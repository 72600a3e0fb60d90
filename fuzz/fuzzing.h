#ifndef FUZZING_H
#define FUZZING_H

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

class PluginWebView;
class TamselPlugin;

// What every harness shares: one offscreen application, a silent log, and a check
// that stops the run with a message a finding can be read from.
namespace Fuzzing {

// Creates the application once; later calls do nothing. libFuzzer calls it through
// LLVMFuzzerInitialize, which every harness gets from here.
void initialize();

[[noreturn]] void fail(const char *condition, const char *file, int line);

// The input as a JSON object when it parses as one, an empty object otherwise.
QJsonObject objectFrom(const QByteArray &bytes);

inline QByteArray bytesOf(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// Runs the deletions that deleteLater asked for.
void flushDeferredDeletes();

// The window a start opens, as the host learns of it through widgetShowed.
PluginWebView *startWindow(TamselPlugin &plugin);
PluginWebView *createWindow(TamselPlugin &plugin);

} // namespace Fuzzing

// Variadic so that a condition may hold braced initialisers.
#define FUZZ_CHECK(...) \
    ((__VA_ARGS__) ? void(0) : Fuzzing::fail(#__VA_ARGS__, __FILE__, __LINE__))

#endif // FUZZING_H
