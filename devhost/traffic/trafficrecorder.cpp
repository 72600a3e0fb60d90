#include "traffic/trafficrecorder.h"

#include "secretforms.h"

#include <QJsonDocument>

TrafficRecorder::TrafficRecorder(TrafficLog *log, const QString &token, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_token(token)
{
}

TrafficRecorder::~TrafficRecorder()
{
    flush();
}

bool TrafficRecorder::open(const QString &path, QString *problem)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *problem = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    m_written = m_log->entries().size();
    // Settled rows keep their place: a page report still goes ahead of what it caused.
    connect(m_log, &TrafficLog::settled, this, &TrafficRecorder::write);
    return true;
}

void TrafficRecorder::flush()
{
    if (m_file.isOpen())
        write(m_log->entries().size());
}

void TrafficRecorder::write(int upTo)
{
    for (; m_written < upTo; ++m_written) {
        m_file.write(QJsonDocument(line(m_log->entries().at(m_written), m_token)).toJson(QJsonDocument::Compact));
        m_file.write("\n");
    }
    m_file.flush();
}

QJsonObject TrafficRecorder::line(const TrafficLog::Entry &entry, const QString &token)
{
    const QString payload = SecretForms::hidden(entry.text, SecretForms::of(token));
    return QJsonObject{
        {QStringLiteral("time"), entry.msecs},
        {QStringLiteral("crossing"), TrafficLog::crossingKey(entry.crossing)},
        {QStringLiteral("window"), entry.window},
        {QStringLiteral("call"), entry.name},
        {QStringLiteral("payload"), payload},
    };
}

bool TrafficRecorder::read(const QByteArray &line, TrafficLog::Entry *entry)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QJsonValue time = object.value(QStringLiteral("time"));
    if (!time.isDouble() || time.toDouble() < 0
        || !TrafficLog::crossingFromKey(object.value(QStringLiteral("crossing")).toString(), &entry->crossing))
        return false;
    entry->msecs = qint64(time.toDouble());
    entry->window = object.value(QStringLiteral("window")).toString();
    entry->name = object.value(QStringLiteral("call")).toString();
    entry->text = object.value(QStringLiteral("payload")).toString();
    return true;
}
