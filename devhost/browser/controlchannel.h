#ifndef CONTROLCHANNEL_H
#define CONTROLCHANNEL_H

#include <QJsonObject>
#include <QObject>
#include <QQueue>
#include <QUrl>

class LessonRunner;
class QLocalSocket;
class TrafficLog;

// A test runner's hold on the lesson: JSON objects, one a line, over a socket the runner
// handed the dev host when it started it (an inherited descriptor, so nothing listens on
// any port). A command carries an "id", which its answer carries too:
//   {"id":1,"steps":[...]}      plays lesson script steps; answers "ok" and "message"
//   {"id":2,"traffic":{"from":0}} answers "rows" from that row on, and "end"
// Events come unasked: {"event":"window","name":...,"address":...}, {"event":"closed",...}.
class ControlChannel : public QObject
{
    Q_OBJECT

public:
    // A command line longer than this is refused whole.
    static constexpr qint64 MaxLineBytes = 16 * 1024 * 1024;

    ControlChannel(LessonRunner *runner, const TrafficLog *traffic, QObject *parent = nullptr);

    // False when the descriptor is no open socket.
    bool open(int descriptor);

    // The address carries the window's token and secret: it goes to the runner alone.
    void windowOpened(const QString &name, const QUrl &address);
    void windowClosed(const QString &name);

private:
    void read();
    void perform(const QJsonObject &command);
    void runNext();
    QJsonObject trafficRows(const QJsonObject &request) const;
    void send(const QJsonObject &message);
    void answerError(const QJsonValue &id, const QString &message);

    LessonRunner *m_runner;
    const TrafficLog *m_traffic;
    QLocalSocket *m_socket = nullptr;
    // Step commands wait for the one that is playing.
    QQueue<QJsonObject> m_steps;
    QJsonValue m_playing = QJsonValue(QJsonValue::Undefined);
    bool m_discarding = false;
};

#endif // CONTROLCHANNEL_H
