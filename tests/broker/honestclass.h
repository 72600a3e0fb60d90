#ifndef HONESTCLASS_H
#define HONESTCLASS_H

#include "lessonfixture.h"

#include <QVector>

#include <functional>
#include <memory>

// A teacher and honest students on the seats given, the lesson open and its first items
// on every page; the other seats of the room are the test's.
struct HonestClass
{
    static constexpr int MostSeats = 8;

    std::unique_ptr<Peer> teacher;
    std::unique_ptr<Peer> students[MostSeats];

    bool open(const QStringList &teacherArguments, const std::function<QStringList(int seat)> &studentArguments,
              int room, const QVector<int> &seats, int items)
    {
        teacher = std::make_unique<Peer>(teacherArguments + QStringList{QStringLiteral("--room"), QString::number(room)});
        for (int seat : seats) {
            students[seat] = std::make_unique<Peer>(studentArguments(seat));
            if (!students[seat]->waitFor(QStringLiteral("ready")))
                return false;
        }
        if (!teacher->waitFor(QStringLiteral("ready")))
            return false;
        teacher->send(QStringLiteral("start"));
        if (!teacher->waitFor(QStringLiteral("open LESSON")))
            return false;
        teacher->send(QStringLiteral("publish %1").arg(items));
        for (int seat : seats) {
            if (!waitUntil([&] { return students[seat]->items(seat) == itemsUpTo(items); }, WaitMsecs))
                return false;
        }
        return true;
    }
};

#endif // HONESTCLASS_H
