#include "fuzzing.h"

#include "pluginwebview.h"
#include "tamselplugin.h"

#include <QApplication>
#include <QEvent>
#include <QJsonDocument>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#  define TAMSEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#    define TAMSEL_LEAK_CHECKED 1
#  endif
#endif
#ifdef TAMSEL_LEAK_CHECKED
#  include <sanitizer/lsan_interface.h>
#endif

namespace Fuzzing {

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void initialize()
{
    static QApplication *app = nullptr;
    if (app)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(discardMessage);
    static int argc = 1;
    static char name[] = "tamsel-fuzz";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
}

void fail(const char *condition, const char *file, int line)
{
    std::fprintf(stderr, "check failed: %s (%s:%d)\n", condition, file, line);
    std::fflush(stderr);
    std::abort();
}

QJsonObject objectFrom(const QByteArray &bytes)
{
    // Qt's parser loses the earlier value of a key that appears twice in an object.
    // That loss is not the plugin's: the leak check looks past the first parse, and
    // the object handed on comes from a second parse of text without repeated keys.
    QByteArray canonical;
    {
#ifdef TAMSEL_LEAK_CHECKED
        __lsan::ScopedDisabler qtParserLeaks;
#endif
        canonical = QJsonDocument(QJsonDocument::fromJson(bytes).object()).toJson(QJsonDocument::Compact);
    }
    return QJsonDocument::fromJson(canonical).object();
}

void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

PluginWebView *startWindow(TamselPlugin &plugin)
{
    PluginWebView *view = nullptr;
    int shown = 0;
    const auto connection = QObject::connect(&plugin, &IToolPlugin::widgetShowed, [&](QWidget *w) {
        view = qobject_cast<PluginWebView *>(w);
        ++shown;
    });
    plugin.start();
    QObject::disconnect(connection);
    FUZZ_CHECK(shown == 1 && view);
    return view;
}

PluginWebView *createWindow(TamselPlugin &plugin)
{
    auto *view = qobject_cast<PluginWebView *>(plugin.createWidget());
    FUZZ_CHECK(view);
    return view;
}

} // namespace Fuzzing

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::initialize();
    return 0;
}
