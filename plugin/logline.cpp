#include "logline.h"

#include <QByteArray>
#include <QDebug>

Q_LOGGING_CATEGORY(lcTamselPlugin, "tamsel.plugin")

namespace LogLine {

namespace {

// The secret as it is and as it appears percent-encoded in an address.
struct Secret
{
    explicit Secret(const QString &plain)
        : plain(plain), encoded(QString::fromLatin1(plain.toUtf8().toPercentEncoding()))
    {
    }
    // Characters beyond a cut that a match could still need.
    int longest() const { return qMax(plain.size(), encoded.size()); }

    QString plain;
    QString encoded;
};

// Where the next appearance of the secret starts at or after from, and its length.
int nextMatch(const QString &text, int from, const Secret &secret, int *length)
{
    if (secret.plain.isEmpty())
        return -1;
    const int plain = text.indexOf(secret.plain, from);
    const int encoded = secret.encoded == secret.plain ? -1 : text.indexOf(secret.encoded, from);
    if (encoded >= 0 && (plain < 0 || encoded < plain)) {
        *length = secret.encoded.size();
        return encoded;
    }
    *length = secret.plain.size();
    return plain;
}

struct Head
{
    QString written; // at most `room` characters, the secret shown as ***
    int consumed = 0; // characters of the text it stands for
};

// Copies text[0, end) with every appearance of the secret hidden, until room
// characters are written. A match is hidden whole or not written at all, so that no
// part of the secret is ever written.
Head hiddenHead(const QString &text, int end, const Secret &secret, int room)
{
    Head head;
    head.written.reserve(qMin(end, room));
    int pos = 0;
    while (pos < end && head.written.size() < room) {
        int length = 0;
        int match = nextMatch(text, pos, secret, &length);
        if (match < 0 || match + length > end)
            match = end;
        const int copy = qMin(match - pos, room - head.written.size());
        head.written.append(text.constData() + pos, copy);
        pos += copy;
        if (pos == match && match < end && head.written.size() < room) {
            head.written += QLatin1String("***").left(qMin(3, room - head.written.size()));
            pos += length;
        }
    }
    head.consumed = pos;
    return head;
}

QString finish(const char *label, const Head &head, int total)
{
    QString line;
    if (label)
        line = QLatin1String(label) + QLatin1Char(' ');
    line += head.written;
    if (head.consumed < total)
        line += QStringLiteral("\u2026 (%1 more characters)").arg(total - head.consumed);
    return line;
}

int room(const char *label)
{
    return MaxLength - (label ? int(qstrlen(label)) + 1 : 0);
}

// UTF-16 code units of UTF-8 text: one for each byte that starts a character, and one
// more for each four-byte one.
int utf16Length(const QByteArray &utf8)
{
    int units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += int((byte & 0xC0) != 0x80) + int(byte >= 0xF0);
    }
    return units;
}

QString boundedLine(const char *label, const QString &text, const QString &secret)
{
    return finish(label, hiddenHead(text, text.size(), Secret(secret), room(label)), text.size());
}

} // namespace

bool enabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

QString bounded(const QString &line, const QString &secret)
{
    return boundedLine(nullptr, line, secret);
}

void write(const char *label, const QString &text, const QString &secret)
{
    if (enabled())
        qDebug().noquote() << boundedLine(label, text, secret);
}

void write(const char *label, const QVector<QByteArray> &utf8Pieces, const QString &secret)
{
    if (!enabled())
        return;
    const Secret hidden(secret);
    const int space = room(label);
    int totalBytes = 0;
    int total = 0;
    for (const QByteArray &piece : utf8Pieces) {
        totalBytes += piece.size();
        total += utf16Length(piece);
    }
    // Only a head of the text is turned into characters. Each hidden secret makes the
    // head stand for more text, so a head too short to fill the line is taken again,
    // twice as long.
    for (int headBytes = 4 * (space + hidden.longest()) + 4;; headBytes *= 2) {
        QByteArray bytes;
        for (const QByteArray &piece : utf8Pieces) {
            if (bytes.size() >= headBytes)
                break;
            bytes.append(piece.constData(), qMin(piece.size(), headBytes - bytes.size()));
        }
        const QString text = QString::fromUtf8(bytes);
        const bool whole = bytes.size() == totalBytes;
        // A character cut in two ends the converted head, and a match may run past it.
        const int end = whole ? text.size() : qMax(0, text.size() - hidden.longest() - 1);
        const Head head = hiddenHead(text, end, hidden, space);
        if (whole || head.written.size() >= space) {
            qDebug().noquote() << finish(label, head, total);
            return;
        }
    }
}

void write(const char *message)
{
    if (enabled())
        qDebug().noquote() << message;
}

} // namespace LogLine
