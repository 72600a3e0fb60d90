// Log lines: any token and any text, the text repeated so that it reaches the cut and
// handed over whole or in UTF-8 pieces split anywhere. What a line writes is always a
// head of the text with every form of the token hidden: no part of a token and no half
// of a character is written, and a cut line fills the line.
//
// Input: the token's length in bytes, the token, the number of repeats (two bytes), two
// bytes that place the pieces' splits, then the text; token and text as UTF-8.
#include "fuzzing.h"
#include "logline.h"
#include "secretforms.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

namespace {

QStringList *s_lines = nullptr;

void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (s_lines)
        s_lines->append(message);
}

// The written part of a line and the count after it, -1 for a line that was not cut;
// atLeast, where given, tells whether the count said "more than".
QString writtenPart(const QString &line, int *more, bool *atLeast = nullptr)
{
    static const QRegularExpression count(QStringLiteral("\u2026 \\((more than )?(\\d+) more characters\\)$"));
    const QRegularExpressionMatch match = count.match(line);
    *more = match.hasMatch() ? match.captured(2).toInt() : -1;
    if (atLeast)
        *atLeast = match.hasMatch() && match.capturedLength(1) > 0;
    return match.hasMatch() ? line.left(match.capturedStart()) : line;
}

// How many UTF-16 units the writer may count for a head of UTF-8 bytes: a head cut inside
// a character of four bytes holds the start of a pair of units, where reading the head
// alone gives one replacement character.
int headUnits(const QByteArray &utf8)
{
    const int units = QString::fromUtf8(utf8).size();
    for (int back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const auto byte = quint8(utf8.at(utf8.size() - back));
        if ((byte & 0xC0) != 0x80)
            return byte >= 0xF0 ? units + 1 : units;
    }
    return units;
}

void checkLine(const QString &written, int more, const QString &text, const QString &hidden, int room)
{
    // A head of the hidden text: a token is hidden whole, or the line ends before it.
    FUZZ_CHECK(hidden.startsWith(written));
    FUZZ_CHECK(written.isEmpty() || !written.back().isHighSurrogate());
    if (more < 0) {
        FUZZ_CHECK(written == hidden);
        return;
    }
    FUZZ_CHECK(more > 0 && more <= text.size());
    // Full, less the half of a pair left out.
    FUZZ_CHECK(written.size() == room || (written.size() == room - 1 && hidden.at(room - 1).isHighSurrogate()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzzing::bytesOf(data, size);
    if (input.size() < 5)
        return 0;
    const int tokenBytes = qMin(int(quint8(input.at(0))), input.size() - 5);
    // Read as UTF-8, so that token and text are whole characters, as the plugin's are.
    const QString token = QString::fromUtf8(input.mid(1, tokenBytes));
    int at = 1 + tokenBytes;
    const int repeats = 1 + (quint8(input.at(at)) << 8 | quint8(input.at(at + 1))) % 4096;
    const int firstSplit = quint8(input.at(at + 2));
    const int secondSplit = quint8(input.at(at + 3));
    at += 4;
    const QByteArray part = QString::fromUtf8(input.mid(at)).toUtf8();
    if (part.isEmpty())
        return 0;
    const QByteArray utf8 = part.repeated(qMin(repeats, 256 * 1024 / part.size() + 1));
    const QString text = QString::fromUtf8(utf8);
    const QString hidden = SecretForms::hidden(text, SecretForms::of(token));

    int more = 0;
    const QString bounded = writtenPart(LogLine::bounded(text, token), &more);
    checkLine(bounded, more, text, hidden, LogLine::MaxLength);

    const int first = int(qint64(utf8.size()) * firstSplit / 255);
    const int second = first + int(qint64(utf8.size() - first) * secondSplit / 255);
    const QVector<QByteArray> pieces{utf8.left(first), utf8.mid(first, second - first), utf8.mid(second)};
    QStringList lines;
    s_lines = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    LogLine::write("json=", {pieces.at(0), pieces.at(1), pieces.at(2)}, token);
    // The first two pieces as the head of a text that goes on past them.
    LogLine::write("json=", {pieces.at(0), pieces.at(1)}, token, true);
    qInstallMessageHandler(previous);
    s_lines = nullptr;
    FUZZ_CHECK(lines.size() == 2 && lines.at(0).startsWith(QLatin1String("json= "))
               && lines.at(1).startsWith(QLatin1String("json= ")));
    bool atLeast = false;
    const QString written = writtenPart(lines.at(0).mid(6), &more, &atLeast);
    FUZZ_CHECK(!atLeast);
    checkLine(written, more, text, hidden, LogLine::MaxLength - 6);
    // Of a head, no more than a head of the whole text hidden is written, and the count
    // says that more than what it leaves out of the head is left out.
    const QString headWritten = writtenPart(lines.at(1).mid(6), &more, &atLeast);
    FUZZ_CHECK(atLeast && more >= 0 && more <= headUnits(pieces.at(0) + pieces.at(1)));
    FUZZ_CHECK(hidden.startsWith(headWritten));
    FUZZ_CHECK(headWritten.isEmpty() || !headWritten.back().isHighSurrogate());
    return 0;
}
