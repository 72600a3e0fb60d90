#ifndef ROUGHNETWORK_H
#define ROUGHNETWORK_H

#include "network/linkschedule.h"
#include "network/networksettings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class TrafficLog;

// The client's network between the classroom and each window: it holds every delivery
// as the window's link says, then hands it on. Each window has a link of its own, whose
// draws come from the seed and the window's name alone, so a run is the same every time
// its deliveries are sent at the same moments.
class RoughNetwork : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 DefaultSeed = 1;

    RoughNetwork(TrafficLog *traffic, quint32 seed = DefaultSeed, QObject *parent = nullptr);
    ~RoughNetwork() override;

    void setSettings(const NetworkSettings &settings) { m_settings = settings; }
    NetworkSettings &settings() { return m_settings; }

    // Hands go on for the window: at once on an ideal link with nothing held, otherwise
    // later, with a "held" line in the traffic. call and payload name the delivery there.
    void send(const QString &window, LinkSchedule::Kind kind, const QString &call, const QString &payload,
              std::function<void()> go);
    int heldCount() const;

private:
    struct Link;
    struct Pending
    {
        std::function<void()> go;
    };

    Link &linkFor(const QString &window);
    void release(const QString &window);
    void schedule(Link &link);

    TrafficLog *m_traffic;
    quint32 m_seed;
    NetworkSettings m_settings;
    QElapsedTimer m_clock;
    QHash<QString, std::shared_ptr<Link>> m_links;
};

#endif // ROUGHNETWORK_H
