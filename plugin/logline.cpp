#include "logline.h"

#include "compactjson.h"
#include "hiddenline.h"

#include <QByteArray>
#include <QDebug>

Q_LOGGING_CATEGORY(lcTamselPlugin, "tamsel.plugin")

namespace LogLine {

namespace {

QString labelled(const char *label)
{
    return label ? QLatin1String(label) + QLatin1Char(' ') : QString();
}

int room(const char *label)
{
    return MaxLength - (label ? int(qstrlen(label)) + 1 : 0);
}

// The forms of the secret asked for last: a window's lines hide the same token, and its
// forms take longer to work out than most lines take to write.
const QStringList &formsOf(const QString &secret)
{
    static thread_local QString last;
    static thread_local QStringList forms;
    if (secret != last) {
        last = secret;
        forms = SecretForms::of(secret);
    }
    return forms;
}

QString boundedLine(const char *label, const QString &text, const QString &secret)
{
    return HiddenLine::bounded(labelled(label), text, formsOf(secret), room(label));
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

void write(const char *label, const QVector<QByteArray> &utf8Pieces, const QString &secret,
           const QVector<int> &characters)
{
    if (!enabled())
        return;
    const QStringList &forms = formsOf(secret);
    const int longest = SecretForms::longest(forms);
    const int space = room(label);
    int totalBytes = 0;
    int total = 0;
    for (int i = 0; i < utf8Pieces.size(); ++i) {
        const QByteArray &piece = utf8Pieces.at(i);
        const int known = characters.value(i, -1);
        totalBytes += piece.size();
        total += known >= 0 ? known : CompactJson::characters(piece);
    }
    // Only a head of the text is turned into characters. Each hidden secret makes the
    // head stand for more text, so a head too short to fill the line is taken again,
    // twice as long.
    for (int headBytes = 4 * (space + longest) + 4;; headBytes *= 2) {
        QByteArray bytes;
        for (const QByteArray &piece : utf8Pieces) {
            if (bytes.size() >= headBytes)
                break;
            bytes.append(piece.constData(), qMin(piece.size(), headBytes - bytes.size()));
        }
        const QString text = QString::fromUtf8(bytes);
        const bool whole = bytes.size() == totalBytes;
        // A character cut in two ends the converted head. A match that starts before
        // the end is hidden whole, so the end leaves room for the longest form after it.
        const int end = whole ? text.size() : qMax(0, text.size() - longest - 1);
        SecretForms::Finder finder(forms);
        const HiddenLine::Head head = HiddenLine::head(text, end, finder, space);
        if (whole || head.full) {
            qDebug().noquote() << HiddenLine::finish(labelled(label), head, total);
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
