#include "logline.h"

#include "hiddenline.h"

#include <QDebug>

#include <cstring>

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
struct Hiding
{
    QString secret;
    QStringList forms;
    HiddenUtf8::Forms utf8;
};

const Hiding &hidingOf(const QString &secret)
{
    static thread_local Hiding last;
    // A window's token is one shared string, so the same text is mostly the same data.
    const bool same = secret.constData() == last.secret.constData() && secret.size() == last.secret.size();
    if (!same) {
        if (secret != last.secret) {
            last.forms = SecretForms::of(secret);
            last.utf8 = HiddenUtf8::Forms(last.forms);
        }
        last.secret = secret;
    }
    return last;
}

const QStringList &formsOf(const QString &secret)
{
    return hidingOf(secret).forms;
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

void write(const char *label, std::initializer_list<HiddenUtf8::Piece> utf8Pieces, const QString &secret,
           bool goesOn)
{
    if (!enabled())
        return;
    // "label ", as labelled() writes it, without a string of its own.
    char prefix[64] = {};
    if (label) {
        const size_t size = qMin<size_t>(qstrlen(label), sizeof prefix - 2);
        std::memcpy(prefix, label, size);
        prefix[size] = ' ';
    }
    qDebug().noquote() << HiddenUtf8::line(prefix, utf8Pieces, hidingOf(secret).utf8, room(label), goesOn);
}

void write(const char *message)
{
    if (enabled())
        qDebug().noquote() << message;
}

} // namespace LogLine
