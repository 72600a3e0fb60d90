#include "logline.h"

#include <QByteArray>
#include <QDebug>

Q_LOGGING_CATEGORY(lcTamselPlugin, "tamsel.plugin")

namespace LogLine {

namespace {

// How far beyond the cut a line is read, so that a secret which begins before the
// cut is hidden whole (percent-encoding makes a byte three characters).
int reach(const QString &secret)
{
    return MaxLength + (secret.isEmpty() ? 0 : 3 * secret.toUtf8().size());
}

void hide(QString &line, const QString &secret)
{
    if (secret.isEmpty())
        return;
    line.replace(secret, QLatin1String("***"));
    const QString encoded = QString::fromLatin1(secret.toUtf8().toPercentEncoding());
    if (encoded != secret)
        line.replace(encoded, QLatin1String("***"));
}

// head is the start of the line; unread more characters followed it.
QString finish(QString head, const QString &secret, int unread)
{
    hide(head, secret);
    if (head.size() <= MaxLength && unread == 0)
        return head;
    const int rest = qMax(0, head.size() - MaxLength) + unread;
    head.truncate(MaxLength);
    head += QStringLiteral("\u2026 (%1 more characters)").arg(rest);
    return head;
}

} // namespace

bool enabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

QString bounded(const QString &line, const QString &secret)
{
    const int read = qMin(line.size(), reach(secret));
    return finish(line.left(read), secret, line.size() - read);
}

void write(const char *label, const QString &text, const QString &secret)
{
    if (!enabled())
        return;
    // The text is cut before it is joined to its label, so that a huge one is not copied.
    const int read = qMin(text.size(), reach(secret));
    const QString head = QLatin1String(label) + QLatin1Char(' ') + text.left(read);
    qDebug().noquote() << finish(head, secret, text.size() - read);
}

void write(const char *message)
{
    if (enabled())
        qDebug().noquote() << message;
}

} // namespace LogLine
