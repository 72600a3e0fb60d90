#ifndef REDISTRANSPORT_H
#define REDISTRANSPORT_H

#include "brokersettings.h"
#include "lessontransport.h"

#include <QByteArrayList>
#include <QList>
#include <QSet>
#include <QTimer>

class RedisConnection;
struct redisReply;

// A lesson over Redis Streams. The teacher's process appends the add, every change and the
// end to the lesson's stream and reads its students' answers from a stream of their own; a
// student's process reads the lesson's stream and appends answers. A lost connection is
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
    int pendingWrites() const { return m_outbox.size(); }

    // Stream entry ids, "MS-SEQ": the one just before, for reading on from an entry itself.
    static QByteArray idBefore(const QByteArray &id);

signals:
    void stateChanged(RedisTransport::State state, const QString &detail);

private:
    struct Write
    {
        int serial = 0;
        enum class What { Entry, Answer, TrimToLast, DropAnswers } what = What::Entry;
        QByteArray message;
        QByteArray id; // given when first sent, kept for every resend
        QByteArrayList fields;
    };

    void connectNow();
    void onConnected(RedisConnection *connection);
    void onLost(const QString &why);
    void whenBothReady();
    void learnFloor();
    void flush();
    QByteArrayList commandFor(Write &write);
    void onWritten(int serial, redisReply *reply);
    void findStart(const QByteArray &before);
    void readNext();
    void onRead(redisReply *reply);
    void deliver(const QByteArray &id, redisReply *fields);
    QByteArray nextId();
    void queue(Write write);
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

    QList<Write> m_outbox;
    int m_serial = 0;
    int m_sentUpTo = 0;
    // The teacher's entries carry ids of its own, above what the stream held when it came,
    // so that a write resent after a lost reply is known by the broker's refusal.
    bool m_floorKnown = false;
    qint64 m_lastMs = 0;
    qint64 m_lastSeq = 0;
    QByteArray m_lastId;

    QByteArray m_cursor;
    QSet<QByteArray> m_answersSeen;
};

#endif // REDISTRANSPORT_H
