#include "traffic/trafficrecorder.h"

#include "traffic/privatefile.h"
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
    // A recording holds the lesson's data: for its owner's eyes only.
    if (!PrivateFile::open(&m_file, path, problem))
        return false;
    m_written = m_log->endRow();
    // Settled rows keep their place: a page report still goes ahead of what it caused.
    connect(m_log, &TrafficLog::settled, this, &TrafficRecorder::write);
    return true;
}

void TrafficRecorder::flush()
{
    if (m_file.isOpen())
        write(m_log->endRow());
}

void TrafficRecorder::write(int upTo)
{
    // The log drops rows only once settled, and settled rows are written at once.
    for (m_written = qMax(m_written, m_log->firstRow()); m_written < upTo; ++m_written) {
        m_file.write(QJsonDocument(line(m_log->at(m_written), m_token)).toJson(QJsonDocument::Compact));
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
