#ifndef ROUTEPROBE_H
#define ROUTEPROBE_H

#include <vector>

class IToolPlugin;

// A teacher window and a student window of one plugin, with this program as the host
// that passes each window's snapshots on to the other. The teacher page sends changes
// one at a time; the student page times each arrival.
class RouteProbe
{
public:
    explicit RouteProbe(IToolPlugin *plugin);

    // False when the pages did not report all their events within the time allowed.
    bool run(int warmup, int events, int timeoutMs);

    std::vector<double> oneWay;    // teacher event to student callback, milliseconds
    std::vector<double> roundTrip; // teacher event to the student's answer, milliseconds
    // The C++ part of each teacher change on its way out: the host passing the snapshot
    // on, the plugin's delivery and the view's call up to the engine, milliseconds.
    std::vector<double> delivery;
    double clockStep = 0; // the pages' clock resolution, milliseconds

private:
    IToolPlugin *m_plugin;
};

#endif // ROUTEPROBE_H
