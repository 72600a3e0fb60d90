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

// The forms of the secrets asked for last: a window's lines hide the same tokens, and
// their forms take longer to work out than most lines take to write.
struct Hiding
{
    QStringList secrets;
    QStringList forms;
    HiddenUtf8::Forms utf8;
};

const Hiding &hidingOf(const QStringList &secrets)
{
    static thread_local Hiding last;
    // A window's tokens are one shared list, so the same list is mostly the same data.
    if (!secrets.isSharedWith(last.secrets)) {
        if (secrets != last.secrets) {
            QStringList forms;
            for (const QString &secret : secrets)
                forms += SecretForms::of(secret);
            forms.removeDuplicates();
            last.forms = forms;
            last.utf8 = HiddenUtf8::Forms(last.forms);
        }
        last.secrets = secrets;
    }
    return last;
}

QStringList listOf(const QString &secret)
{
    return secret.isEmpty() ? QStringList() : QStringList(secret);
}

QString boundedLine(const char *label, const QString &text, const QStringList &secrets)
{
    return HiddenLine::bounded(labelled(label), text, hidingOf(secrets).forms, room(label));
}

} // namespace

bool enabled()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

QString bounded(const QString &line, const QString &secret)
{
    return boundedLine(nullptr, line, listOf(secret));
}

QString bounded(const QString &line, const QStringList &secrets)
{
    return boundedLine(nullptr, line, secrets);
}

QString shortened(const QString &text, const QStringList &secrets, int most)
{
    SecretForms::Finder finder(hidingOf(secrets).forms);
    const HiddenLine::Head head = HiddenLine::head(text, text.size(), finder, most);
    return head.consumed < text.size() ? head.written + QStringLiteral("\u2026") : head.written;
}

void write(const char *label, const QString &text, const QString &secret)
{
    write(label, text, listOf(secret));
}

void write(const char *label, const QString &text, const QStringList &secrets)
{
    if (enabled())
        qDebug().noquote() << boundedLine(label, text, secrets);
}

void write(const char *label, std::initializer_list<HiddenUtf8::Piece> utf8Pieces, const QString &secret,
           bool goesOn)
{
    write(label, utf8Pieces, listOf(secret), goesOn);
}

void write(const char *label, std::initializer_list<HiddenUtf8::Piece> utf8Pieces, const QStringList &secrets,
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
    qDebug().noquote() << HiddenUtf8::line(prefix, utf8Pieces, hidingOf(secrets).utf8, room(label), goesOn);
}

void write(const char *message)
{
    if (enabled())
        qDebug().noquote() << message;
}

} // namespace LogLine
