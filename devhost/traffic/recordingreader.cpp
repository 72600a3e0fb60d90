#include "traffic/recordingreader.h"

#include <QFile>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString mebibytes(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

} // namespace

RecordingReader::RecordingReader(QIODevice *device, const QString &name)
    : m_device(device)
    , m_name(name)
{
}

bool RecordingReader::openFile(QFile *file, const QString &path, QString *problem)
{
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *problem = QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    // A pipe has no size: its reading stops at the bound instead.
    if (file->size() > MaxFileBytes) {
        *problem = QStringLiteral("%1: larger than %2, the most a replay reads").arg(path, mebibytes(MaxFileBytes));
        file->close();
        return false;
    }
    return true;
}

QByteArray RecordingReader::readLine()
{
    // In pieces, so that a short line costs no more than it holds. One byte more than a
    // line may hold, and its newline: a longer line shows.
    constexpr qint64 Piece = 64 * 1024;
    constexpr int Most = MaxLineBytes + 2;
    QByteArray line;
    do {
        // Of a size that counts the terminating zero of the C function it reads with.
        const QByteArray piece = m_device->readLine(qMin(Piece, qint64(Most - line.size())) + 1);
        if (piece.isEmpty())
            break;
        line += piece;
    } while (!line.endsWith('\n') && line.size() < Most);
    return line;
}

QString RecordingReader::where() const
{
    return QStringLiteral("%1:%2").arg(m_name).arg(m_lineNumber);
}

bool RecordingReader::next(TrafficLog::Entry *entry, QString *problem)
{
    problem->clear();
    while (!m_device->atEnd()) {
        QByteArray line = readLine();
        ++m_lineNumber;
        // Even a blank line brings its newline: nothing at all is a failed read.
        if (line.isEmpty()) {
            *problem = QStringLiteral("%1: %2").arg(where(), m_device->errorString());
            return false;
        }
        // Counted as read, for a file that grows while it is read.
        m_bytes += line.size();
        if (m_bytes > MaxFileBytes) {
            *problem = QStringLiteral("%1: larger than %2, the most a replay reads").arg(m_name, mebibytes(MaxFileBytes));
            return false;
        }
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.size() > MaxLineBytes) {
            *problem = QStringLiteral("%1: longer than %2, the most a line of a recording holds")
                           .arg(where(), mebibytes(MaxLineBytes));
            return false;
        }
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (!readLine(line, entry)) {
            *problem = QStringLiteral("%1: not a recorded crossing").arg(where());
            return false;
        }
        return true;
    }
    return false;
}

bool RecordingReader::readLine(const QByteArray &line, TrafficLog::Entry *entry)
{
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    const QJsonValue time = object.value(QStringLiteral("time"));
    // The comparisons hold for a number in range only: a NaN fails them too.
    if (!time.isDouble() || !(time.toDouble() >= 0 && time.toDouble() <= MaxTimeMsecs)
        || !TrafficLog::crossingFromKey(object.value(QStringLiteral("crossing")).toString(), &entry->crossing))
        return false;
    entry->msecs = qint64(time.toDouble());
    entry->window = object.value(QStringLiteral("window")).toString();
    entry->name = object.value(QStringLiteral("call")).toString();
    entry->text = object.value(QStringLiteral("payload")).toString();
    return true;
}
