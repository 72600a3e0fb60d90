#ifndef HOSTRUN_H
#define HOSTRUN_H

#include <QString>

#include <memory>

class BrowserRun;
class ClientChaos;
class ClosingWindows;
class DevToolsWindows;
class EnginePageDriver;
class LessonReplay;
class LessonProcess;
class LessonReport;
class LessonRunner;
class MainWindow;
class PageDriver;
class PageWatch;
class PortalConfig;
class PortalReloader;
class PortalSchemeHandler;
class ResourceWatch;
class RoughNetwork;
class TeacherReadyWatch;
class TrafficRecorder;
class WindowLog;
class WindowProfiles;
struct HostOptions;
class LessonScript;

// One run of the dev host: its parts made from the options in the order they need one
// another, wired together, and taken down in the reverse order.
class HostRun
{
public:
    HostRun(const HostOptions &options, const LessonScript &script);
    ~HostRun();

    // Makes the parts and shows the window; false, once the user has been told why, when
    // something the run needs cannot be had. The run is then over before any window opened.
    bool prepare(const QString &modulePath);
    // Starts the lesson as the options say, once the event loop runs.
    void start();
    // After the event loop: the traffic printed to its end, the recording and the report
    // written. Returns the program's exit status.
    int finish(int status);

private:
    bool prepareClassroom(QString *message);
    void prepareWindow();
    void prepareRunner();
    void printTraffic(int upTo);
    // The engine's or, with --browser, the tabs'.
    PageDriver *pages() const;

    const HostOptions &m_options;
    const LessonScript &m_script;
    int m_printed = 0;
    bool m_reported = false;

    // In the order they are made: each may use those above it.
    // The broker's side, the plugin module, the traffic log and, once made, the classroom.
    std::unique_ptr<LessonProcess> m_lesson;
    std::unique_ptr<BrowserRun> m_browser;
    std::unique_ptr<PortalSchemeHandler> m_portal;
    // Before the windows: their pages go before the profiles do.
    std::unique_ptr<WindowProfiles> m_profiles;
    std::unique_ptr<PortalConfig> m_portalConfig;
    std::unique_ptr<TrafficRecorder> m_recorder;
    std::unique_ptr<RoughNetwork> m_network;
    std::unique_ptr<WindowLog> m_windowLog;
    std::unique_ptr<PageWatch> m_pageWatch;
    std::unique_ptr<TeacherReadyWatch> m_teacherReady;
    std::unique_ptr<ResourceWatch> m_resources;
    std::unique_ptr<LessonReplay> m_replay;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<EnginePageDriver> m_pages;
    std::unique_ptr<ClosingWindows> m_closing;
    std::unique_ptr<DevToolsWindows> m_devTools;
    std::unique_ptr<PortalReloader> m_reloader;
    std::unique_ptr<ClientChaos> m_chaos;
    std::unique_ptr<LessonRunner> m_runner;
    std::unique_ptr<LessonReport> m_report;
};

#endif // HOSTRUN_H
