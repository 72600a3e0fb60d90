#ifndef FLAVOUR_H
#define FLAVOUR_H

#include <QString>

#include <memory>

class PluginWebView;

// What differs between the two builds of this program: the engine-less view, where a
// page call ends in the view, and the web engine's, where it crosses the page's
// channel to a real page.
namespace Flavour {

// Before the QApplication exists: the platform and the engine's start-up rules.
void prepare();

// The benchmarks this flavour runs.
void registerBenchmarks();

// Gives a window made by createWidget a page and waits until the page has reported
// ready and been answered. False when it did not within a few seconds.
bool showReadyPage(PluginWebView *view);

// Untimed, between timed blocks: the engine's pages take what they were sent.
void settle();

// Whether the window's page took exactly this text in its last call: in the engine
// flavour the page itself says how long a text it got.
class PageWatch
{
public:
    explicit PageWatch(PluginWebView *view);
    ~PageWatch();
    PageWatch(const PageWatch &) = delete;
    PageWatch &operator=(const PageWatch &) = delete;

    bool took(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The least a page call costs: the text handed to one listening page by the carrier
// alone, without the plugin, the window's origin checks or the call's name.
class FloorPage
{
public:
    FloorPage();
    ~FloorPage();
    FloorPage(const FloorPage &) = delete;
    FloorPage &operator=(const FloorPage &) = delete;

    // False when no page is listening.
    bool ready() const;
    void call(const QString &text);
    // Whether the page took exactly this text in its last call.
    bool took(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Flavour

#endif // FLAVOUR_H
