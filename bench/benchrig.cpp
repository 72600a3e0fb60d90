/*
 * Builds what the benchmarks run on: a plugin wired to a canned host channel, the windows made
 * from it, and repeatable tokens, answer items and change messages. The rig deletes the windows it
 * hands out, so callers only borrow the pointers. The debug line count and the filter rules are
 * process-wide, and the count moves only once install() has run.
 */
#include "benchrig.h"

#include "flavour.h"
#include "pluginwebview.h"
#include "windowstate.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstdio>

BenchRig::BenchRig()
{
    plugin.m_pHost = &host;
    plugin.m_fLeft = 120.5f;
    plugin.m_fTop = 64.0f;
    plugin.m_fWidth = 960.0f;
    plugin.m_fHeight = 640.0f;
    plugin.m_fMinWidth = 480.0f;
    plugin.m_fMinHeight = 320.0f;
    plugin.m_fMaxWidth = 1920.0f;
    plugin.m_fMaxHeight = 1080.0f;
    plugin.m_nZOrder = 3;
    plugin.m_strLayer = QStringLiteral("tools");
    plugin.m_strTitle = QStringLiteral("Quick question");
    plugin.init();
}

BenchRig::~BenchRig()
{
    // Runs before the members are destroyed, so the windows go while the plugin and its host
    // channel still exist.
    qDeleteAll(m_windows);
}

PluginWebView *BenchRig::studentWindow()
{
    auto *view = qobject_cast<PluginWebView *>(plugin.createWidget());
    m_windows.push_back(view);
    return view;
}

PluginWebView *BenchRig::readyStudentWindow()
{
    PluginWebView *view = studentWindow();
    // A window that does not become ready stays in m_windows and is deleted with the rig.
    return Flavour::showReadyPage(view) ? view : nullptr;
}

PluginWebView *BenchRig::teacherWindow()
{
    PluginWebView *view = nullptr;
    // start() hands back no window, so it is caught from the signal; view stays null if none is
    // shown before start() returns. The lambda refers to a local, hence the disconnect.
    const QMetaObject::Connection shown = QObject::connect(
        &plugin, &IToolPlugin::widgetShowed,
        [&view](QWidget *pWidget) { view = qobject_cast<PluginWebView *>(pWidget); });
    plugin.start();
    QObject::disconnect(shown);
    m_windows.push_back(view);
    return view;
}

namespace DebugLines {

namespace {

std::atomic<quint64> count{0};

void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Lines switched off by a filter rule never get here, so an unchanged count means none was
    // written.
    if (type == QtDebugMsg) {
        ++count;
        return;
    }
    if (type != QtInfoMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

void install()
{
    qInstallMessageHandler(handle);
}

quint64 written()
{
    return count;
}

} // namespace DebugLines

DebugOff::DebugOff()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

DebugOff::~DebugOff()
{
    // Clears the rules instead of restoring earlier ones, so two of these must not overlap.
    QLoggingCategory::setFilterRules(QString());
}

void giveToken(PluginWebView *view)
{
    QString token = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.");
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    // The i / 3 term makes the pattern repeat after 96 characters instead of 64.
    for (int i = 0; token.size() < 600; ++i)
        token.append(alphabet.at((i * 7 + i / 3) % alphabet.size()));
    WindowState::of(view)->addToken(token);
}

QJsonArray answerItems(int count, int first)
{
    static const char *const choices[] = {"A", "B", "C", "D"};
    QJsonArray items;
    // Item 7 is stu-00007 with choice D and 1759 ms; answerItems(n, n) carries on where
    // answerItems(n) ends.
    for (int i = first; i < first + count; ++i) {
        const QJsonObject answer{
            {QStringLiteral("type"), QStringLiteral("answer")},
            {QStringLiteral("questionId"), QStringLiteral("q-0001")},
            {QStringLiteral("student"), QStringLiteral("stu-%1").arg(i, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("choice"), QLatin1String(choices[i % 4])},
            {QStringLiteral("elapsedMs"), 1500 + (i * 37) % 20000},
        };
        items.append(QJsonObject{
            {QStringLiteral("eventName"), QStringLiteral("ZavBusinessEvent")},
            {QStringLiteral("eventData"), answer},
        });
    }
    return items;
}

QJsonObject changeMessage(const QJsonArray &items)
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("change")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("items"), items}}},
    };
}
