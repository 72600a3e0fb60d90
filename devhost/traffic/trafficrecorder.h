#ifndef TRAFFICRECORDER_H
#define TRAFFICRECORDER_H

#include "traffic/trafficlog.h"

#include <QFile>
#include <QJsonObject>
#include <QObject>

// Writes every crossing of a lesson to a file as JSON Lines, one object a line: "time"
// (ms), "crossing", "window", "call" and "payload". A bug report is then a file. The
// token never goes in: wherever it appears, in any of its forms (SecretForms), it is
// written as ***.
class TrafficRecorder : public QObject
{
    Q_OBJECT

public:
    TrafficRecorder(TrafficLog *log, const QString &token, QObject *parent = nullptr);
    ~TrafficRecorder() override;

    bool open(const QString &path, QString *problem);
    // Writes what the log holds still unwritten, settled or not.
    void flush();

    static QJsonObject line(const TrafficLog::Entry &entry, const QString &token);

private:
    void write(int upTo);

    TrafficLog *m_log;
    QString m_token;
    QFile m_file;
    int m_written = 0;
};

#endif // TRAFFICRECORDER_H
