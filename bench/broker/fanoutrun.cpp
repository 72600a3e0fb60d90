/*
 * Sets the time a change takes from the teacher's process to the student pages against the bare
 * cost of the broker, all on one broker started for the run. The bare round trips come first,
 * before any lesson process is started, then the lesson itself, then redis-benchmark. The lesson's
 * processes are driven by text lines: each step waits for the answer to the one before, and the
 * figures are parsed from what the processes print. The first failure stores its reason and ends
 * the run, while lost or repeated changes only show in the figures, which the summary turns into a
 * table.
 */
#include "fanoutrun.h"

#include "bareroundtrip.h"
#include "peerprocess.h"
#include "relay/lessonkeys.h"
#include "samples.h"

#include <QTextStream>

#include <memory>

namespace {

// Also the limit for the lesson to reach the pages and for a report to come back, and the slack on
// top of the publishing time.
constexpr int StartMsecs = 20000;
// Time for every page to drain what is still on its way after the last change was sent.
constexpr int DrainMsecs = 30000;
// About the size of a lesson change's entry on the stream.
constexpr int ChangeBytes = 256;
// Teacher and students are all given this one name, which puts them in the same lesson.
const QString Lesson = QStringLiteral("fan-out");

// A lesson process's options, with its role's credentials where the mode has them.
QStringList peerArguments(const BenchBroker &broker, const QString &settings, const QString &role)
{
    // Returned by value, so that the caller can append the options only its role takes, such as
    // the seat range.
    QStringList arguments;
    if (!settings.isEmpty())
        arguments << QStringLiteral("--settings") << settings;
    return arguments << QStringLiteral("--broker") << broker.address() << QStringLiteral("--lesson") << Lesson
                     << QStringLiteral("--role") << role;
}

// The students spread over the processes, the first ones a page more where they do not divide.
QVector<SeatRange> roomsOf(int students, int processes)
{
    // No more processes than students, so that none is without a seat: 3 students over 4 processes
    // make 3 rooms. The qMax keeps the upper bound from falling below the lower one when there are
    // no students.
    const int count = qBound(1, processes, qMax(1, students));
    QVector<SeatRange> rooms;
    for (int room = 0, seat = 1; room < count; ++room) {
        // 10 students over 4 processes: 10 / 4 gives 2 each and 10 % 4 leaves 2 over, so the rooms
        // hold 3, 3, 2 and 2 pages and begin at seats 1, 4, 7 and 9.
        const int seats = students / count + (room < students % count ? 1 : 0);
        rooms.append(SeatRange{seat, seats});
        seat += seats;
    }
    return rooms;
}

} // namespace

Spread spreadOf(const std::vector<double> &micros)
{
    return Spread{percentile(micros, 50), percentile(micros, 99), micros.size()};
}

FanOutRun::FanOutRun(const FanOutSettings &settings)
    : m_settings(settings)
{
}

// Returns false so that a caller can store the reason and leave in one statement.
bool FanOutRun::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool FanOutRun::run()
{
    // The broker and the lesson get the same list, so a room's index picks its settings file, its
    // user and its seats alike.
    const QVector<SeatRange> rooms = roomsOf(m_settings.students, m_settings.processes);
    BenchBroker broker(m_settings.mode, rooms);
    QString why;
    if (!broker.start(&why))
        return fail(why);

    // At the lesson's pace, the anchor of the goal: a broker that has been idle as long
    // wakes up as slowly; its reader shares the writer's thread, awake for the reply. Back
    // to back as well, for the broker at its quickest. Then readers idle the whole pause,
    // as many as the lesson's student processes, each woken by the broker as those are.
    // The teacher's user writes and the first student process's reads, on streams both may use.
    BareRoute route{broker.host(), broker.port(), broker.link(), broker.teacher(), broker.room(0), QByteArray()};
    // Each measurement has a stream of its own, so the entries of one are never in the way of the
    // next.
    route.stream = LessonKeys::lesson(QStringLiteral("bench-bare-paced"));
    // The pause is given in microseconds: a pace of 20 ms becomes 20000.
    const BareRoundTrips paced = measureBareRoundTrips(route, m_settings.roundTrips, ChangeBytes,
                                                       m_settings.paceMsecs * 1000);
    route.stream = LessonKeys::lesson(QStringLiteral("bench-bare-back-to-back"));
    const BareRoundTrips backToBack = measureBareRoundTrips(route, m_settings.roundTrips, ChangeBytes, 0);
    route.stream = LessonKeys::lesson(QStringLiteral("bench-bare-idle"));
    const BareRoundTrips idle = measureIdleReaders(route, m_settings.processes, m_settings.roundTrips, ChangeBytes,
                                                   m_settings.paceMsecs * 1000);
    // The figures are filled only when all three measurements came back; otherwise the first error
    // in this order is reported.
    for (const BareRoundTrips *bare : {&paced, &backToBack, &idle}) {
        if (!bare->error.isEmpty())
            return fail(bare->error);
    }
    m_figures.bare = spreadOf(paced.micros);
    m_figures.bareBackToBack = spreadOf(backToBack.micros);
    m_figures.bareIdle = spreadOf(idle.micros);

    // The reason has been stored by runLesson already.
    if (!runLesson(broker, rooms))
        return false;

    const QString stream = QString::fromUtf8(LessonKeys::lesson(QStringLiteral("bench-redis-benchmark")));
    const QStringList connection = broker.redisBenchmarkOptions();
    // XADD goes first because it fills the stream the XREAD below reads. MAXLEN with ~ lets the
    // server trim roughly to 1000 entries, so the stream stays bounded however many requests are
    // made.
    m_figures.xadd = runRedisBenchmark(QStringLiteral(TAMSEL_REDIS_BENCHMARK), connection, m_settings.benchmarkRequests,
                                       {QStringLiteral("XADD"), stream, QStringLiteral("MAXLEN"), QStringLiteral("~"),
                                        QStringLiteral("1000"), QStringLiteral("*"), QStringLiteral("message"),
                                        QString(ChangeBytes, QLatin1Char('x'))});
    // Reading from ID 0 with COUNT 1 gives every request one entry to return, and without BLOCK
    // the reply comes at once.
    m_figures.xread = runRedisBenchmark(QStringLiteral(TAMSEL_REDIS_BENCHMARK), connection, m_settings.benchmarkRequests,
                                        {QStringLiteral("XREAD"), QStringLiteral("COUNT"), QStringLiteral("1"),
                                         QStringLiteral("STREAMS"), stream, QStringLiteral("0")});
    for (const RedisBenchmarkFigures *figures : {&m_figures.xadd, &m_figures.xread}) {
        if (!figures->error.isEmpty())
            return fail(figures->error);
    }
    return true;
}

// Takes the processes through one lesson: all are ready before the teacher starts it, every page
// has the lesson before a change is published, and reports are asked for only after the drain.
bool FanOutRun::runLesson(const BenchBroker &broker, const QVector<SeatRange> &seatRanges)
{
    std::vector<std::unique_ptr<PeerProcess>> rooms;
    QVector<int> seats;
    QVector<int> firstSeats;
    QVector<int> lastSeats;
    for (int room = 0; room < seatRanges.size(); ++room) {
        const SeatRange range = seatRanges.at(room);
        rooms.push_back(std::make_unique<PeerProcess>(
            QStringLiteral(TAMSEL_LOAD_PEER),
            peerArguments(broker, broker.roomSettings(room), QStringLiteral("student"))
                << QStringLiteral("--seat") << QString::number(range.first) << QStringLiteral("--students")
                << QString::number(range.count)));
        // A room of 3 pages from seat 4 has 4 as its first and 6 as its last; a room of one page
        // is in both lists.
        firstSeats.append(range.first);
        for (int i = 0; i < range.count; ++i)
            seats.append(range.first + i);
        lastSeats.append(range.first + range.count - 1);
    }
    // The teacher hears every seat's answer stream, in every mode alike.
    PeerProcess teacher(QStringLiteral(TAMSEL_LOAD_PEER),
                        peerArguments(broker, broker.teacherSettings(), QStringLiteral("teacher"))
                            << QStringLiteral("--room") << QString::number(m_settings.students));
    for (auto &room : rooms) {
        if (!room->waitFor(QStringLiteral("ready"), StartMsecs))
            return fail(QStringLiteral("a student process did not start: %1").arg(room->errors()));
    }
    if (!teacher.waitFor(QStringLiteral("ready"), StartMsecs))
        return fail(QStringLiteral("the teacher's process did not start: %1").arg(teacher.errors()));

    teacher.send(QStringLiteral("start"));
    for (auto &room : rooms) {
        if (!room->waitFor(QStringLiteral("lesson"), StartMsecs))
            return fail(QStringLiteral("the student pages did not all get the lesson: %1").arg(room->errors()));
        // Sent ahead of publish, because a room compares its pages' counts with this number only
        // as a change is added: a page already past it would never count as complete.
        room->send(QStringLiteral("expect %1").arg(m_settings.items));
    }
    teacher.send(QStringLiteral("publish %1 %2").arg(m_settings.items).arg(m_settings.paceMsecs));
    // 200 changes at 20 ms take 4000 ms, so the wait is at most 24000 ms.
    const int publishMsecs = m_settings.items * m_settings.paceMsecs + StartMsecs;
    if (!waitUntil([&] { return !teacher.lines(QStringLiteral("published ")).isEmpty(); }, publishMsecs))
        return fail(QStringLiteral("the teacher did not publish its changes: %1").arg(teacher.errors()));
    // What follows the prefix is the count and then nanoseconds: "200 83000" gives 83
    // microseconds.
    m_figures.longestToHostMicros =
        teacher.lines(QStringLiteral("published ")).constFirst().section(QLatin1Char(' '), 1).toDouble() / 1000.0;

    // Pages that lost items never say they are complete: after the wait, what they have counts.
    waitUntil([&] {
        // One drain time covers all rooms together, not each in turn.
        for (auto &room : rooms) {
            if (!room->has(QStringLiteral("complete")))
                return false;
        }
        return true;
    }, DrainMsecs);
    FanOutCheck check(seats, m_settings.items);
    std::vector<double> arrivals;
    for (auto &room : rooms) {
        // "reported" is the last line a room prints for this command, so once it is there the
        // window and arrivals lines are in as well.
        room->send(QStringLiteral("report"));
        if (!room->waitFor(QStringLiteral("reported"), StartMsecs))
            return fail(QStringLiteral("a student process did not report: %1").arg(room->errors()));
        // A line's rest such as "7 1:52000,2:48000" is split at the first space into seat 7 and
        // its changes.
        for (const QString &page : room->lines(QStringLiteral("window ")))
            check.addPage(page.section(QLatin1Char(' '), 0, 0).toInt(), page.section(QLatin1Char(' '), 1));
        // One sample for each process and change, not for each page: 4 processes and 200 changes
        // give 800, where 200 pages give 40000 latencies.
        QVector<TimedChange> arrived;
        if (parseTimedChanges(room->lines(QStringLiteral("arrivals ")).value(0), &arrived)) {
            for (const TimedChange &change : arrived)
                arrivals.push_back(double(change.nanos) / 1000.0);
        }
    }
    m_figures.arrivals = spreadOf(arrivals);

    m_figures.fanOut = spreadOf(check.latencies());
    // Puts the samples of the given seats together before taking percentiles, since a p99 over all
    // of them is not the mean of each seat's p99.
    const auto pooled = [&check](const QVector<int> &some) {
        std::vector<double> all;
        for (int seat : some) {
            const std::vector<double> one = check.latenciesOf(seat);
            all.insert(all.end(), one.begin(), one.end());
        }
        return spreadOf(all);
    };
    m_figures.firstPages = pooled(firstSeats);
    m_figures.lastPages = pooled(lastSeats);
    m_figures.lost = check.lost();
    m_figures.duplicates = check.duplicates();
    m_figures.outOfOrder = check.outOfOrder();
    m_figures.delivered = check.passed();
    return true;
}

QString FanOutRun::summary(double goal) const
{
    const FanOutFigures &f = m_figures;
    QString text;
    QTextStream out(&text);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    // Pads to a common column; a longer name is kept whole and pushes its figures to the right.
    const auto label = [](const char *name) { return QString::fromUtf8(name).leftJustified(48); };
    const auto spread = [&](const char *name, const Spread &s) {
        out << label(name) << "p50 " << s.p50 << " us   p99 " << s.p99
            << " us   (" << s.count << ")\n";
    };
    const auto benchmark = [&](const char *name, const RedisBenchmarkFigures &b) {
        out << label(name) << "p50 " << b.p50Micros << " us   p99 "
            << b.p99Micros << " us   " << b.requestsPerSecond << " requests/s\n";
    };
    out << "Fan-out over the broker (" << modeName(m_settings.mode) << "): " << m_settings.students << " students in " << m_settings.processes
        << " processes, " << m_settings.items << " changes every " << m_settings.paceMsecs << " ms";
    if (!m_settings.cores.isEmpty())
        out << ", on cores " << m_settings.cores;
    out << '\n';
    spread("dataSended to student page call", f.fanOut);
    spread("  change reaches the student process", f.arrivals);
    spread("  first page of each student process", f.firstPages);
    spread("  last page of each student process", f.lastPages);
    spread("bare XADD -> blocked XREAD, at the same pace", f.bare);
    spread("bare XADD -> blocked XREAD, back to back", f.bareBackToBack);
    // The temporary byte array lives until the call ends, so the pointer stays valid while the
    // line is written.
    spread(QStringLiteral("bare XADD -> %1 idle readers, at the same pace").arg(m_settings.processes).toUtf8().constData(),
           f.bareIdle);
    benchmark("redis-benchmark XADD (1 client)", f.xadd);
    benchmark("redis-benchmark XREAD (1 client)", f.xread);
    out << label("longest page event to dataSended")
        << f.longestToHostMicros << " us\n";
    out << label("delivered")
        << (f.delivered ? "every item to every page once, in order" : "NOT every item once, in order") << " (lost "
        << f.lost << ", twice " << f.duplicates << ", out of order " << f.outOfOrder << ")\n";
    out.setRealNumberPrecision(2);
    // The goal is tested on the unrounded ratio: 2.004 against a goal of 2 prints as 2.00x and is
    // still missed.
    out << label("p99 over the bare round trip's p99") << f.ratio()
        << "x (goal at most " << goal << "x: " << (f.ratio() <= goal ? "met" : "missed") << ")\n";
    // This ratio and the next are for comparison only; neither is held against the goal.
    out << label("p99 over the back-to-back p99") << f.ratioBackToBack() << "x\n";
    out << label("p99 over the idle readers' p99") << f.ratioIdle() << "x\n";
    return text;
}
