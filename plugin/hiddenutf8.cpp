/*
 * Writes a line from UTF-8 pieces without joining them or converting the whole text first. Forms
 * prepares the token's forms as byte strings and bit tables; Reader walks the pieces as one run of
 * bytes; line copies plain ASCII in bulk, and where the copying stops it either writes stars for a
 * form or decodes one character. Limits and counts are kept in UTF-16 units while the reading
 * moves in bytes, so the two advance separately.
 */
#include "hiddenutf8.h"

#include "compactjson.h"
#include "hiddenline.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace HiddenUtf8 {

namespace {

// A lone half of a surrogate pair has no UTF-8 encoding: toUtf8 would put a substitute in its
// place, and the form searched for would be a different one.
bool wholeCharacters(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// The pieces read as one text, a place in them at a time.
class Reader
{
public:
    explicit Reader(std::initializer_list<Piece> pieces)
    {
        // Spans point into the pieces' own bytes, which must outlive the reader. Empty pieces are
        // dropped, so unless atEnd holds there is at least one byte at the place.
        for (const Piece &piece : pieces) {
            if (!piece.bytes.isEmpty())
                m_spans.append({reinterpret_cast<const uchar *>(piece.bytes.constData()), piece.bytes.size()});
        }
    }

    bool atEnd() const { return m_span == m_spans.size(); }
    // The bytes left in the piece the place is in.
    const uchar *here() const { return m_spans[m_span].data + m_at; }
    int leftInPiece() const { return m_spans[m_span].size - m_at; }

    // The byte `ahead` bytes past the place, -1 past the end.
    int byte(int ahead) const
    {
        // With pieces of 3 and 5 bytes and the place at 2, two bytes ahead is offset 4, which
        // becomes offset 1 of the second piece.
        for (int span = m_span, at = m_at + ahead; span < m_spans.size(); at -= m_spans[span].size, ++span) {
            if (at < m_spans[span].size)
                return m_spans[span].data[at];
        }
        return -1;
    }

    bool startsWith(const QByteArray &bytes) const
    {
        if (bytes.size() <= leftInPiece())
            return std::memcmp(here(), bytes.constData(), size_t(bytes.size())) == 0;
        // A form that may run over into the next piece is compared byte by byte; past the end byte
        // gives -1, which equals no uchar.
        for (int i = 0; i < bytes.size(); ++i) {
            if (byte(i) != uchar(bytes.at(i)))
                return false;
        }
        return true;
    }

    void skip(int bytes)
    {
        m_at += bytes;
        while (m_span < m_spans.size() && m_at >= m_spans[m_span].size) {
            m_at -= m_spans[m_span].size;
            ++m_span;
        }
    }

private:
    struct Span
    {
        const uchar *data;
        int size;
    };
    QVarLengthArray<Span, 4> m_spans;
    int m_span = 0;
    int m_at = 0;
};

} // namespace

Forms::Forms(const QStringList &forms)
{
    for (const QString &form : forms) {
        if (form.isEmpty() || !wholeCharacters(form))
            continue;
        const QByteArray bytes = form.toUtf8();
        m_forms.append({bytes, form.size()});
        const uchar first = uchar(bytes.at(0));
        // One bit for each byte value: 0x41 is 65, so word 1, bit 1.
        m_starts[first >> 6] |= quint64(1) << (first & 63);
        if (m_pairs.isEmpty())
            m_pairs.fill(0, 65536 / 64);
        // A form of one byte may be followed by anything.
        for (int second = 0; second < 256; ++second) {
            if (bytes.size() == 1 || second == uchar(bytes.at(1))) {
                const int pair = first << 8 | second;
                m_pairs[pair >> 6] |= quint64(1) << (pair & 63);
            }
        }
        m_longest = qMax(m_longest, int(form.size()));
    }
    std::stable_sort(m_forms.begin(), m_forms.end(),
                     [](const Form &a, const Form &b) { return a.bytes.size() > b.bytes.size(); });
}

int Forms::plainRun(const uchar *from, int max, int available) const
{
    int i = 0;
    while (i < max && from[i] < 0x80) {
        // At the last available byte the successor is unknown, so a byte that may start a form
        // ends the run there and the caller makes the full comparison.
        if (mayStartWith(from[i]) && (i + 1 >= available || mayStartWith(from[i], from[i + 1])))
            break;
        ++i;
    }
    return i;
}

QString line(const char *prefix, std::initializer_list<Piece> pieces, const Forms &forms, int room, bool goesOn)
{
    qint64 total = 0;
    for (const Piece &piece : pieces)
        total += piece.characters >= 0 ? piece.characters : CompactJson::characters(piece.bytes);
    // A head that the text goes on past ends where a form could still begin: the rest of
    // that form is not there to be found.
    const qint64 end = goesOn ? qMax<qint64>(0, total - forms.longest()) : total;

    const int prefixSize = int(qstrlen(prefix));
    constexpr int CountRoom = 48;
    // A hidden form of a single character is written as three.
    const qint64 most = forms.forms().isEmpty() ? end : 3 * end;
    QString line(prefixSize + int(qMin<qint64>(room, most)) + CountRoom, Qt::Uninitialized);
    ushort *out = reinterpret_cast<ushort *>(line.data());
    for (int i = 0; i < prefixSize; ++i)
        *out++ = uchar(prefix[i]);

    int written = 0;
    qint64 consumed = 0;
    Reader text(pieces);
    // With 100 units in a head and a longest form of 20, end is 80: a form of 20 starting at 79
    // still lies wholly inside the head, and hiding it carries consumed past end, to 99.
    while (!text.atEnd() && consumed < end) {
        // Plain ASCII that no form starts with, as far as the piece, the room and the end go.
        const uchar *from = text.here();
        const int ascii = forms.plainRun(
            from, int(qMin<qint64>(qMin(text.leftInPiece(), room - written), end - consumed)), text.leftInPiece());
        for (int i = 0; i < ascii; ++i)
            out[written + i] = from[i];
        written += ascii;
        consumed += ascii;
        text.skip(ascii);
        if (text.atEnd() || consumed >= end)
            break;

        const int lead = text.byte(0);
        const Forms::Form *found = nullptr;
        if (forms.mayStartWith(uchar(lead))) {
            for (const Forms::Form &form : forms.forms()) {
                if (uchar(form.bytes.at(0)) == lead && text.startsWith(form.bytes)) {
                    found = &form;
                    break;
                }
            }
        }
        if (found) {
            if (written >= room)
                break;
            // The form is consumed whole even where fewer than three stars fit.
            for (int stars = qMin(3, room - written); stars > 0; --stars)
                out[written++] = '*';
            consumed += found->units;
            text.skip(found->bytes.size());
            continue;
        }
        // The lead byte gives the length and the top bits: E2 82 AC has size 3, keeps 2 from E2
        // and yields 0x20AC.
        const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        uint code = size == 1 ? uint(lead) : uint(lead) & (0x7Fu >> size);
        bool whole = true;
        for (int i = 1; i < size && whole; ++i) {
            const int next = text.byte(i);
            whole = next >= 0;
            code = code << 6 | (uint(next) & 0x3F);
        }
        const int units = code >= 0x10000 ? 2 : 1;
        // A character the head ends inside of is left out with what follows.
        if (!whole || written + units > room)
            break;
        if (units == 2) {
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 in the same step: U+1F600
            // gives D83D and DE00.
            out[written++] = ushort(0xD7C0 + (code >> 10));
            out[written++] = ushort(0xDC00 | (code & 0x3FF));
        } else {
            out[written++] = ushort(code);
        }
        consumed += units;
        text.skip(size);
    }
    line.resize(prefixSize + written);
    // A head gets the note even when all of it was consumed, since the text goes on.
    if (consumed < total || goesOn)
        line += HiddenLine::leftOut(total - consumed, goesOn);
    return line;
}

} // namespace HiddenUtf8
