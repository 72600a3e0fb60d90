#ifndef BROWSERRUN_H
#define BROWSERRUN_H

#include "classroom/portalconfig.h"

#include <QString>

#include <functional>
#include <memory>

class BridgeServer;
class BrowserLauncher;
class BrowserPageDriver;
class BrowserWindows;
class Classroom;
class ClientChaos;
class ControlChannel;
class LessonRunner;
class OpenerPages;
class PageDriver;
class PortalReloader;
class PortalServer;
class TabWatch;
class RoughNetwork;
class TrafficLog;
struct HostOptions;

// The parts of a run whose pages live in browser tabs (--browser), and the control
// channel a test runner drives a lesson over (--control-fd), in either kind of run.
class BrowserRun
{
public:
    explicit BrowserRun(const HostOptions &options);
    ~BrowserRun();

    bool isBrowser() const;
    // Before any window: every view made from now on lives in a tab, and the portal is
    // served over http. False with the reason when a port or a browser cannot be had.
    bool prepare(QString *message);
    // The bases the plugin opens: the http servers', or the options' own.
    PortalBases portals() const;
    PageDriver *pages() const;

    // Once the classroom is there: each window is opened or announced, its page's
    // problems are rows of the traffic, and the served files reload the windows that show them.
    void watch(Classroom *classroom, TrafficLog *traffic, PortalReloader *reloader);
    // The control channel's own runner, so that its steps' messages stay off the output.
    bool openControl(Classroom *classroom, PageDriver *pages, RoughNetwork *network, ClientChaos *chaos,
                     const TrafficLog *traffic, std::function<QString()> pageProblems, QString *message);

private:
    const HostOptions &m_options;
    std::unique_ptr<BridgeServer> m_bridge;
    std::unique_ptr<PortalServer> m_teacher;
    std::unique_ptr<PortalServer> m_student;
    // The bridge's script alone, for a portal on the author's own server.
    std::unique_ptr<PortalServer> m_script;
    std::unique_ptr<BrowserPageDriver> m_pages;
    // With --browser none: the pages the user opens the windows at, kept while the
    // windows can announce.
    std::unique_ptr<OpenerPages> m_openers;
    std::unique_ptr<BrowserWindows> m_windows;
    std::unique_ptr<TabWatch> m_problems;
    std::unique_ptr<BrowserLauncher> m_launcher;
    std::unique_ptr<LessonRunner> m_runner;
    std::unique_ptr<ControlChannel> m_control;
};

#endif // BROWSERRUN_H
