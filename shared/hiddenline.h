#ifndef HIDDENLINE_H
#define HIDDENLINE_H

#include "secretforms.h"

#include <QString>

// A line as the plugin and the view write it: every form of the window's token shown as
// ***, at most a given number of characters, ended with how many characters of the text
// as it came were left out. A match is hidden whole or not written at all, and a
// character is written whole or left out and counted: no part of a token and no half of
// a surrogate pair is ever written.
namespace HiddenLine {

struct Head
{
    QString written; // at most `room` characters
    int consumed = 0; // characters of the text it stands for
    bool full = false; // room ran out before end
};

inline bool splitsPair(const QString &text, int at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
}

// Copies text[0, end) with every form hidden, until room characters are written. A
// match that starts before end is hidden whole, so the text must hold the longest form
// past end.
inline Head head(const QString &text, int end, SecretForms::Finder &finder, int room)
{
    Head head;
    head.written.reserve(qMin(end, room));
    int pos = 0;
    while (pos < end) {
        int length = 0;
        int match = finder.next(text, pos, &length);
        if (match < 0 || match >= end)
            match = end;
        const bool byRoom = room - head.written.size() < match - pos;
        int stop = byRoom ? pos + room - head.written.size() : match;
        if ((byRoom || stop == end) && stop > pos && splitsPair(text, stop))
            --stop;
        head.written.append(text.constData() + pos, stop - pos);
        pos = stop;
        if (byRoom) {
            head.full = true;
            break;
        }
        if (pos < match || match == end)
            break;
        if (head.written.size() >= room) {
            head.full = true;
            break;
        }
        head.written += QLatin1String("***").left(qMin(3, room - head.written.size()));
        pos += length;
        if (head.written.size() >= room && pos < end) {
            head.full = true;
            break;
        }
    }
    head.consumed = pos;
    return head;
}

// What a cut line ends with: how many characters of the text it leaves out. atLeast: the
// line was given a head of the text, which goes on past it, and more than count are.
inline QString leftOut(qint64 count, bool atLeast = false)
{
    return (atLeast ? QStringLiteral("\u2026 (more than %1 more characters)") : QStringLiteral("\u2026 (%1 more characters)"))
        .arg(count);
}

// The written head after prefix, with the count of what it leaves out of total.
inline QString finish(QString line, const Head &head, int total)
{
    line += head.written;
    if (head.consumed < total)
        line += leftOut(total - head.consumed);
    return line;
}

inline QString bounded(const QString &prefix, const QString &text, const QStringList &forms, int room)
{
    SecretForms::Finder finder(forms);
    return finish(prefix, head(text, text.size(), finder, room), text.size());
}

} // namespace HiddenLine

#endif // HIDDENLINE_H
