#ifndef LESSONFIXTURE_H
#define LESSONFIXTURE_H

#include "peerprocess.h"
#include "redisserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// What the tests of a lesson over a broker share: its processes and what their pages hold.

constexpr int WaitMsecs = 15000;
inline const QString Lesson = QStringLiteral("maths-7b");

// One process of the lesson, by default a dev host with engine-less pages driven a
// command a line.
class Peer : public PeerProcess
{
public:
    explicit Peer(const QStringList &arguments, const QString &program = QStringLiteral(TAMSEL_BROKER_PEER),
                  const QProcessEnvironment &environment = offscreenEnvironment())
        : PeerProcess(program, arguments, environment)
    {
    }

    bool waitFor(const QString &line) { return PeerProcess::waitFor(line, WaitMsecs); }
    // The items the seat's page holds, as it last said.
    QString items(int seat) const
    {
        const QStringList said = lines(QStringLiteral("items %1 ").arg(seat));
        return said.isEmpty() ? QString() : said.constLast();
    }
    int exitCode() { return PeerProcess::exitCode(WaitMsecs); }
    // Everything it has written to standard error so far.
    QString errorText()
    {
        m_errors += errors();
        return m_errors;
    }
    bool waitForError(const QString &text)
    {
        return waitUntil([&] { return errorText().contains(text); }, WaitMsecs);
    }

private:
    QString m_errors;
};

inline QStringList networked(const RedisServer &redis, const QString &role, int seat = 1)
{
    QStringList arguments{QStringLiteral("--broker"), redis.address(), QStringLiteral("--lesson"), Lesson,
                          QStringLiteral("--role"), role};
    if (role == QLatin1String("student"))
        arguments << QStringLiteral("--seat") << QString::number(seat);
    return arguments;
}

// What every student page holds at the end: each item once, in order, from the first.
inline QJsonArray lessonItems(int last, int first = 1)
{
    QJsonArray items;
    for (int revision = first; revision <= last; ++revision)
        items.append(QJsonObject{{QStringLiteral("options"), QJsonArray{QStringLiteral("yes")}},
                                 {QStringLiteral("question"), QStringLiteral("Q%1").arg(revision)},
                                 {QStringLiteral("revision"), revision}});
    return items;
}

inline QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

inline QString itemsUpTo(int last, int first = 1)
{
    return compact(lessonItems(last, first));
}

#endif // LESSONFIXTURE_H
