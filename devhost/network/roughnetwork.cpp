/*
 * Holds deliveries to each window for as long as that window's link demands, then runs them.
 * send() either runs a delivery at once or puts it in the link's schedule and arms the link's
 * timer; the timer calls release(), which runs what is due and arms the timer again. All times
 * come from one clock started in the constructor.
 */
#include "network/roughnetwork.h"

#include "traffic/trafficlog.h"

#include <QVector>

// The schedule decides order and time by id, while the callbacks wait in pending under the same
// ids.
struct RoughNetwork::Link
{
    explicit Link(QRandomGenerator random)
        : schedule(random)
    {
        timer.setSingleShot(true);
    }

    LinkSchedule schedule;
    QHash<quint64, Pending> pending;
    QTimer timer;
};

namespace {

// The draws of one window's link: the seed, then the window's name.
QRandomGenerator randomFor(quint32 seed, const QString &window)
{
    // Seed 1 and "teacher" give eight words: the 1 and seven character codes. The order in which
    // links are created therefore does not affect the draws.
    QVector<quint32> words{seed};
    for (const QChar c : window)
        words.append(c.unicode());
    return QRandomGenerator(words.constData(), words.constData() + words.size());
}

} // namespace

RoughNetwork::RoughNetwork(TrafficLog *traffic, quint32 seed, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
    , m_seed(seed)
{
    m_clock.start();
}

RoughNetwork::~RoughNetwork() = default;

RoughNetwork::Link &RoughNetwork::linkFor(const QString &window)
{
    std::shared_ptr<Link> &link = m_links[window];
    if (!link) {
        link = std::make_shared<Link>(randomFor(m_seed, window));
        connect(&link->timer, &QTimer::timeout, this, [this, window] { release(window); });
    }
    return *link;
}

void RoughNetwork::send(const QString &window, LinkSchedule::Kind kind, const QString &call,
                        const QString &payload, std::function<void()> go)
{
    const LinkProfile profile = m_settings.profileFor(window);
    const auto existing = m_links.constFind(window);
    // Even an ideal link must queue while something is held. If the delay drops from 300 to 0 with
    // an add still waiting, a change sent now would otherwise arrive before it.
    const bool anyHeld = existing != m_links.cend() && !(*existing)->pending.isEmpty();
    if (profile.isIdeal() && !anyHeld) {
        go();
        return;
    }
    Link &link = linkFor(window);
    int holdMsecs = 0;
    const quint64 id = link.schedule.hold(m_clock.elapsed(), profile, kind, &holdMsecs);
    link.pending.insert(id, Pending{std::move(go)});
    QString text = QStringLiteral("%1 %2 ms").arg(call).arg(holdMsecs);
    if (!payload.isEmpty())
        text += QLatin1Char(' ') + payload;
    m_traffic->record(TrafficLog::Crossing::Client, window, QStringLiteral("held"), text);
    // The timer is set anew because the new delivery may be due before the one it was waiting for.
    schedule(link);
}

void RoughNetwork::schedule(Link &link)
{
    const std::optional<qint64> due = link.schedule.nextDue();
    if (!due) {
        link.timer.stop();
        return;
    }
    // An overdue time is clamped to 0, so it fires on the next turn of the event loop. Due at 1300
    // with the clock at 1180 waits 120 ms.
    link.timer.start(int(qMax<qint64>(0, *due - m_clock.elapsed())));
}

void RoughNetwork::release(const QString &window)
{
    // Held by pointer: a delivery may send more to this window, or change the seed.
    const std::shared_ptr<Link> link = m_links.value(window);
    if (!link)
        return;
    for (const quint64 id : link->schedule.takeDue(m_clock.elapsed())) {
        // Removed before it runs, so it no longer counts as held if it sends again; the rest of
        // the batch still does.
        const Pending pending = link->pending.take(id);
        if (pending.go)
            pending.go();
    }
    // Nothing recorded from here on was caused by a page report still to come.
    m_traffic->mark();
    // The timer is single-shot, so whatever is still held needs it started again.
    schedule(*link);
}

int RoughNetwork::heldCount() const
{
    int count = 0;
    for (const std::shared_ptr<Link> &link : m_links)
        count += link->pending.size();
    return count;
}
