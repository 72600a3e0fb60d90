#ifndef REDISTRANSPORT_H
#define REDISTRANSPORT_H

#include "brokersettings.h"
#include "lessonoutbox.h"
#include "lessonreader.h"
#include "lessontransport.h"

#include <QTimer>

class RedisConnection;

// A lesson over Redis Streams. The teacher's process appends the add, every change and the
// end to the lesson's stream and reads its students' answers, a stream a seat; a student's
// process reads the lesson's stream and appends its seats' answers. A lost connection is
// retried with a growing pause; writes wait for it, and reading goes on after the last
// entry delivered, so nothing is lost and nothing comes twice.
class RedisTransport : public LessonTransport
{
    Q_OBJECT

public:
    enum class State { Connecting, Connected, Retrying };
    Q_ENUM(State)

    explicit RedisTransport(const BrokerSettings &settings, QObject *parent = nullptr);
    ~RedisTransport() override;

    void start();
    void publish(LessonEntry::Kind kind, const QJsonObject &message) override;
    void sendAnswer(int seat, const QJsonObject &message) override;

    State state() const { return m_state; }
    // Writes not yet confirmed by the broker.
    int pendingWrites() const { return m_outbox.pending(); }

signals:
    void stateChanged(RedisTransport::State state, const QString &detail);
    // Something about the lesson's streams the user should see, while the connection stands.
    void warned(const QString &text);

private:
    void connectNow();
    void onConnected(RedisConnection *connection);
    void onLost(const QString &why);
    void whenBothReady();
    void resumeStreams();
    void setState(State state, const QString &detail);

    BrokerSettings m_settings;
    RedisConnection *m_writer;
    RedisConnection *m_reader;
    State m_state = State::Connecting;
    int m_generation = 0;
    int m_ready = 0;
    QTimer m_retry;
    int m_backoffMsecs;
    // Whether this connection has done real work yet, and whether one was lost before it.
    bool m_proven = false;
    bool m_lostBefore = false;

    LessonOutbox m_outbox;
    LessonReader m_lessonReader;
};

#endif // REDISTRANSPORT_H
