#ifndef RECORDINGREADER_H
#define RECORDINGREADER_H

#include "traffic/trafficlog.h"

#include <QByteArray>
#include <QString>

class QFile;
class QIODevice;

// Reads a recording back one crossing at a time, so that no more than a line of it is
// held at once. A recording larger than MaxFileBytes, a line longer than MaxLineBytes
// (its newline not counted) or a line that is no recorded crossing stops the reading
// with the reason.
class RecordingReader
{
public:
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    static constexpr int MaxLineBytes = 16 * 1024 * 1024;
    // Any time beyond this, about 285,000 years, is no time a dev host recorded; within
    // it a JSON number still holds every millisecond exactly.
    static constexpr double MaxTimeMsecs = 9007199254740992.0; // 2^53

    // name is how messages call the recording, a path for a file.
    RecordingReader(QIODevice *device, const QString &name);

    // Opens a recording for reading, refused at once when it is larger than MaxFileBytes.
    static bool openFile(QFile *file, const QString &path, QString *problem);

    // The next crossing, blank lines passed over. False at the end, and with a problem
    // at a line that cannot be read.
    bool next(TrafficLog::Entry *entry, QString *problem);
    // The number of the line next() read last, from 1.
    int lineNumber() const { return m_lineNumber; }
    QString where() const;

    // Reads one line; false when it is no recorded crossing.
    static bool readLine(const QByteArray &line, TrafficLog::Entry *entry);

private:
    QByteArray readLine();

    QIODevice *m_device;
    QString m_name;
    qint64 m_bytes = 0;
    int m_lineNumber = 0;
};

#endif // RECORDINGREADER_H
