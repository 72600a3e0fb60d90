/*
 * Takes commands as lines of JSON from a local socket and writes answers and window events back
 * the same way. read() cuts the stream into lines, perform() answers a traffic request at once and
 * queues a command with steps, and runNext() hands the queue to the runner one command at a time.
 * m_playing holds the id of the command being played and is undefined when there is none; the
 * runner's finished signal answers with it and starts the next. open() has to succeed first, as
 * send() drops messages without a socket.
 */
#include "browser/controlchannel.h"

#include "browser/bridgeserver.h"
#include "lesson/lessonrunner.h"
#include "lesson/lessonscript.h"
#include "traffic/trafficlog.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>

ControlChannel::ControlChannel(LessonRunner *runner, const TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_runner(runner)
    , m_traffic(traffic)
{
    connect(runner, &LessonRunner::finished, this, [this](bool ok, const QString &message) {
        // This run was not started by the channel, so no command waits for its result.
        if (m_playing.isUndefined())
            return;
        send({{QStringLiteral("id"), m_playing}, {QStringLiteral("ok"), ok}, {QStringLiteral("message"), message}});
        // Cleared before runNext(), which starts nothing while a command is marked as playing.
        m_playing = QJsonValue(QJsonValue::Undefined);
        runNext();
    });
}

bool ControlChannel::open(int descriptor)
{
    m_socket = new QLocalSocket(this);
    if (!m_socket->setSocketDescriptor(descriptor)) {
        delete m_socket;
        // With the pointer back at null, send() goes on dropping messages instead of using a
        // deleted socket.
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &ControlChannel::read);
    // The runner is gone: so is the reason to run.
    connect(m_socket, &QLocalSocket::disconnected, qApp, [] { QCoreApplication::exit(0); });
    return true;
}

void ControlChannel::windowOpened(const QString &name, const QUrl &address)
{
    send({{QStringLiteral("event"), QStringLiteral("window")},
          {QStringLiteral("name"), name},
          {QStringLiteral("address"), address.toString(QUrl::FullyEncoded)}});
}

void ControlChannel::windowClosed(const QString &name)
{
    send({{QStringLiteral("event"), QStringLiteral("closed")}, {QStringLiteral("name"), name}});
}

void ControlChannel::read()
{
    // The second test catches an overlong line before its newline arrives; waiting for that would
    // let the buffer keep growing. One byte over the limit is read to leave room for the newline:
    // were the limit 10, ten bytes and a newline would pass, while eleven bytes without one would
    // be too long.
    while (m_socket->canReadLine() || m_socket->bytesAvailable() > MaxLineBytes) {
        const QByteArray line = m_socket->readLine(MaxLineBytes + 1);
        // The rest of a line that was too long is dropped with it.
        const bool whole = line.endsWith('\n');
        // Pieces of an overlong line are skipped up to and including the one that ends in a
        // newline; the error went out once, with the first piece.
        if (m_discarding) {
            m_discarding = !whole;
            continue;
        }
        if (!whole) {
            m_discarding = true;
            answerError(QJsonValue(), QStringLiteral("a command longer than %1 bytes").arg(MaxLineBytes));
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject()) {
            answerError(QJsonValue(), error.error != QJsonParseError::NoError ? error.errorString()
                                                                              : QStringLiteral("a command is a JSON object"));
            continue;
        }
        perform(document.object());
    }
}

void ControlChannel::perform(const QJsonObject &command)
{
    const QJsonValue id = command.value(QStringLiteral("id"));
    // Steps take precedence when a command has both members.
    if (command.contains(QStringLiteral("steps"))) {
        m_steps.enqueue(command);
        runNext();
    } else if (command.value(QStringLiteral("traffic")).isObject()) {
        QJsonObject answer = trafficRows(command.value(QStringLiteral("traffic")).toObject());
        answer.insert(QStringLiteral("id"), id);
        send(answer);
    } else {
        answerError(id, QStringLiteral("a command has \"steps\" or \"traffic\""));
    }
}

void ControlChannel::runNext()
{
    if (!m_playing.isUndefined() || m_runner->isRunning() || m_steps.isEmpty())
        return;
    const QJsonObject command = m_steps.dequeue();
    const QJsonValue id = command.value(QStringLiteral("id"));
    LessonScript script;
    QString error;
    // The parser takes text, so the steps are written out again on their own; the command's other
    // members, such as its id, do not reach it.
    const QJsonObject wrapped{{QStringLiteral("steps"), command.value(QStringLiteral("steps"))}};
    if (!script.parse(QJsonDocument(wrapped).toJson(QJsonDocument::Compact), &error)) {
        // A script that does not parse is answered at once and the next command gets its turn, so
        // it cannot block the queue.
        answerError(id, error);
        runNext();
        return;
    }
    // A missing id is stored as null, since undefined would mean that nothing is playing and the
    // result would go unanswered.
    m_playing = id.isUndefined() ? QJsonValue(QJsonValue::Null) : id;
    m_runner->run(script.steps);
}

QJsonObject ControlChannel::trafficRows(const QJsonObject &request) const
{
    // A missing or too early start is raised to the log's first row: with rows 100 to 149 in the
    // log, a from of 20 yields all fifty and an end of 150. Sent as the next from, that end
    // fetches only newer rows.
    const int from = qMax(m_traffic->firstRow(), request.value(QStringLiteral("from")).toInt());
    QJsonArray rows;
    for (int row = from; row < m_traffic->endRow(); ++row) {
        const TrafficLog::Entry &entry = m_traffic->at(row);
        rows.append(QJsonObject{{QStringLiteral("row"), row},
                                {QStringLiteral("time"), double(entry.msecs)},
                                {QStringLiteral("crossing"), TrafficLog::crossingKey(entry.crossing)},
                                {QStringLiteral("window"), entry.window},
                                {QStringLiteral("call"), entry.name},
                                {QStringLiteral("payload"), entry.text}});
    }
    return {{QStringLiteral("ok"), true}, {QStringLiteral("rows"), rows}, {QStringLiteral("end"), m_traffic->endRow()}};
}

void ControlChannel::answerError(const QJsonValue &id, const QString &message)
{
    send({{QStringLiteral("id"), id.isUndefined() ? QJsonValue(QJsonValue::Null) : id},
          {QStringLiteral("ok"), false},
          {QStringLiteral("message"), message}});
}

void ControlChannel::send(const QJsonObject &message)
{
    // Compact JSON holds no raw newline, as those within strings are escaped, so the one added
    // here marks the end of the message.
    if (m_socket)
        m_socket->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
}
