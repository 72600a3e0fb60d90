/*
 * Records what a test later asserts on: the log messages of one category, and a transport's state
 * changes with their times. LogLines puts itself in as Qt's message handler for its lifetime,
 * while States listens to a signal and filters its list when asked.
 */
#ifndef TRANSPORTWATCH_H
#define TRANSPORTWATCH_H

#include "redistransport.h"

#include <QElapsedTimer>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

// The lines one logging category writes while it lives.
class LogLines
{
public:
    explicit LogLines(const char *category)
        : m_category(category)
    {
        // The handler is a plain function without an object, so it finds the instance here; one
        // LogLines may live at a time.
        s_current = this;
        m_previous = qInstallMessageHandler(&LogLines::handle);
    }
    ~LogLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Messages of other categories still go to the handler that was there before.
        if (s_current && context.category && qstrcmp(context.category, s_current->m_category) == 0)
            s_current->m_lines.append(message);
        else if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline LogLines *s_current = nullptr;
    const char *m_category;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// Every state a transport has been in, with its detail and when.
struct States
{
    explicit States(RedisTransport *transport)
    {
        clock.start();
        // The connection lasts as long as the transport and captures this, so the object must stay
        // in place while states can still change.
        QObject::connect(transport, &RedisTransport::stateChanged, transport,
                         [this](RedisTransport::State state, const QString &detail) {
                             seen.append({state, detail, clock.elapsed()});
                         });
    }
    struct Seen
    {
        RedisTransport::State state;
        QString detail;
        qint64 msecs;
    };
    QList<Seen> retries() const
    {
        QList<Seen> found;
        for (const Seen &each : seen) {
            if (each.state == RedisTransport::State::Retrying)
                found.append(each);
        }
        return found;
    }
    // The pause each retry announced, in order.
    QList<int> pauses() const
    {
        // A detail ending in "; retrying in 250 ms" gives 250; a retry whose detail has no such
        // ending counts as 0.
        static const QRegularExpression pause(QStringLiteral("; retrying in (\\d+) ms$"));
        QList<int> found;
        for (const Seen &each : retries())
            found.append(pause.match(each.detail).captured(1).toInt());
        return found;
    }
    bool has(RedisTransport::State state, const QString &detail) const
    {
        for (const Seen &each : seen) {
            // The detail must match whole, not in part.
            if (each.state == state && each.detail == detail)
                return true;
        }
        return false;
    }

    QElapsedTimer clock;
    QList<Seen> seen;
};

#endif // TRANSPORTWATCH_H
