#ifndef HIDDENUTF8_H
#define HIDDENUTF8_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>

// A line written straight from a UTF-8 text given in pieces, in one pass over its bytes:
// every form of the token hidden as HiddenLine hides it, cut at the same place, and only
// what is written turned into characters.
namespace HiddenUtf8 {

struct Piece
{
    Piece(const QByteArray &utf8, qint64 characters = -1) : bytes(utf8), characters(characters) {}
    const QByteArray &bytes;
    qint64 characters; // its UTF-16 units where the caller knows them, -1 where not
};

// The forms of a token as UTF-8, searched for in a text's bytes. In a text read from
// UTF-8 a form whole in characters is found in the bytes exactly where it is found in
// the characters. A form holding half of a surrogate pair cannot be in such a text at all
// and is left out.
class Forms
{
public:
    Forms() = default;
    explicit Forms(const QStringList &forms);

    // The UTF-16 units of the longest form.
    int longest() const { return m_longest; }
    bool mayStartWith(uchar byte) const { return m_starts[byte >> 6] >> (byte & 63) & 1; }
    // How many of the bytes from `from` on, up to max, are ASCII at which no form starts:
    // a byte that a form starts with ends the run only where the byte after it (read
    // while within `available`) can follow there too.
    int plainRun(const uchar *from, int max, int available) const;

    struct Form
    {
        QByteArray bytes;
        int units = 0;
    };
    // Longest first, so that the first found at a place is the longest there.
    const QVector<Form> &forms() const { return m_forms; }

private:
    bool mayStartWith(uchar first, uchar second) const
    {
        const int pair = first << 8 | second;
        return m_pairs[pair >> 6] >> (pair & 63) & 1;
    }

    QVector<Form> m_forms;
    quint64 m_starts[4] = {};
    QVector<quint64> m_pairs; // the first two bytes of a form, a bit each of the 65,536
    int m_longest = 0;
};

// prefix, then the text with every form shown as ***, at most room characters of it, then
// how many characters of the text it leaves out. goesOn: the pieces are a head of the
// text, which goes on past them; the line then says more than that many were left out.
QString line(const char *prefix, std::initializer_list<Piece> pieces, const Forms &forms, int room,
             bool goesOn);

} // namespace HiddenUtf8

#endif // HIDDENUTF8_H
