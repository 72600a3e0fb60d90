#include "jsonwriter.h"

#include <QLocale>

#include <cmath>
#include <cstring>

namespace JsonWriter {

namespace {

constexpr char Hex[] = "0123456789abcdef";
// Integers below this are exact in a double: their digits are their shortest form.
constexpr double ExactIntegers = 9007199254740992.0; // 2^53
// Up to here Qt writes an integral double without an exponent.
constexpr double WithoutExponent = 18446744073709551616.0; // 2^64
constexpr qptrdiff StringPiece = 4096;

// The output grows by doubling, as QByteArray's append would, but is written through a
// cursor: most of what is written is a byte or two at a time.
class Sink
{
public:
    explicit Sink(QByteArray &out, qint64 maxUnits = NoLimit, int maxDepth = NoDepthLimit)
        : m_out(out)
        , m_used(out.size())
        , m_start(out.size())
        , m_maxUnits(maxUnits)
        , m_maxDepth(maxDepth)
    {
    }
    ~Sink() { m_out.resize(m_used); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    char *room(int bytes)
    {
        if (m_used + bytes > m_out.size())
            m_out.resize(qMax(m_out.size() * 2, m_used + bytes + 64));
        return m_out.data() + m_used;
    }
    void wrote(char *end) { m_used = int(end - m_out.constData()); }
    void put(char c) { *room(1) = c; ++m_used; }
    void put(const char *text, int size)
    {
        std::memcpy(room(size), text, size_t(size));
        m_used += size;
    }

    // UTF-16 units of what was written: a byte each, less what longer characters add.
    qint64 units() const { return qint64(m_used - m_start) - m_extraBytes; }
    // Once past the most it may write, or at a value nested too deep, the writer stops
    // where it is and writes nothing more, not even the closing brackets: what it wrote
    // is a head of the text.
    bool stopping()
    {
        if (!m_cut && units() > m_maxUnits)
            m_cut = true;
        return m_cut;
    }
    bool cut() const { return m_cut; }
    bool tooDeep() const { return m_tooDeep; }

    void string(const QString &text);
    void number(double value);
    void value(const QJsonValue &value);
    void object(const QJsonObject &object);
    void array(const QJsonArray &array);
    // An object written without the array that path's levels keys lead to, each but the
    // last naming an object; where that array would stand goes to cut.
    void objectLeavingOut(const QJsonObject &object, const QLatin1String *path, int levels, int &cut);

private:
    void member(const QString &key);

    // One level deeper, unless that is past the most it may nest.
    bool enter();

    QByteArray &m_out;
    int m_used;
    const int m_start;
    const qint64 m_maxUnits;
    const int m_maxDepth;
    int m_depth = 0;
    qint64 m_extraBytes = 0;
    bool m_cut = false;
    bool m_tooDeep = false;
};

char *escapeUnit(char *cursor, char letter)
{
    *cursor++ = '\\';
    *cursor++ = letter;
    return cursor;
}

char *escapeCode(char *cursor, uint unit)
{
    *cursor++ = '\\';
    *cursor++ = 'u';
    *cursor++ = Hex[(unit >> 12) & 0xf];
    *cursor++ = Hex[(unit >> 8) & 0xf];
    *cursor++ = Hex[(unit >> 4) & 0xf];
    *cursor++ = Hex[unit & 0xf];
    return cursor;
}

void Sink::string(const QString &text)
{
    const ushort *unit = reinterpret_cast<const ushort *>(text.constData());
    const ushort *end = unit + text.size();
    put('"');
    // A piece at a time, so that room for the worst case (six bytes a unit, an escape)
    // never costs a long string six times its size, and a text past its limit stops soon.
    while (unit < end) {
        if (stopping())
            return;
        const ushort *pieceEnd = unit + qMin<qptrdiff>(end - unit, StringPiece);
        char *cursor = room(int(pieceEnd - unit) * 6 + 8);
        // Bytes beyond one a UTF-16 unit: escapes are ASCII, so only longer UTF-8 adds.
        qint64 extra = 0;
        while (unit < pieceEnd) {
            const uint u = *unit++;
            if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
                *cursor++ = char(u);
                continue;
            }
            if (u < 0x80) {
                switch (u) {
                case '"': cursor = escapeUnit(cursor, '"'); break;
                case '\\': cursor = escapeUnit(cursor, '\\'); break;
                case '\b': cursor = escapeUnit(cursor, 'b'); break;
                case '\f': cursor = escapeUnit(cursor, 'f'); break;
                case '\n': cursor = escapeUnit(cursor, 'n'); break;
                case '\r': cursor = escapeUnit(cursor, 'r'); break;
                case '\t': cursor = escapeUnit(cursor, 't'); break;
                default: cursor = escapeCode(cursor, u); break;
                }
            } else if (u < 0x800) {
                *cursor++ = char(0xc0 | (u >> 6));
                *cursor++ = char(0x80 | (u & 0x3f));
                extra += 1;
            } else if (u < 0xd800 || u > 0xdfff) {
                *cursor++ = char(0xe0 | (u >> 12));
                *cursor++ = char(0x80 | ((u >> 6) & 0x3f));
                *cursor++ = char(0x80 | (u & 0x3f));
                extra += 2;
            } else if (u < 0xdc00 && unit < end && *unit >= 0xdc00 && *unit <= 0xdfff) {
                const uint code = 0x10000 + ((u - 0xd800) << 10) + (*unit++ - 0xdc00);
                *cursor++ = char(0xf0 | (code >> 18));
                *cursor++ = char(0x80 | ((code >> 12) & 0x3f));
                *cursor++ = char(0x80 | ((code >> 6) & 0x3f));
                *cursor++ = char(0x80 | (code & 0x3f));
                extra += 2;
            } else {
                // A lone surrogate has no UTF-8 form: it is written as its escape.
                cursor = escapeCode(cursor, u);
            }
        }
        m_extraBytes += extra;
        wrote(cursor);
    }
    put('"');
}

void Sink::number(double value)
{
    if (!std::isfinite(value)) {
        put("null", 4);
        return;
    }
    const double magnitude = std::fabs(value);
    const bool integral = std::floor(magnitude) == magnitude;
    if (integral && magnitude < ExactIntegers) {
        // Qt keeps these as integers; a zero has no sign.
        char digits[20];
        char *end = digits + sizeof digits;
        char *cursor = end;
        quint64 rest = quint64(magnitude);
        do {
            *--cursor = char('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (value < 0)
            *--cursor = '-';
        put(cursor, int(end - cursor));
        return;
    }
    const QByteArray text = QByteArray::number(value, integral && magnitude <= WithoutExponent ? 'f' : 'g',
                                               QLocale::FloatingPointShortest);
    put(text.constData(), text.size());
}

void Sink::value(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        if (value.toBool())
            put("true", 4);
        else
            put("false", 5);
        break;
    case QJsonValue::Double:
        number(value.toDouble());
        break;
    case QJsonValue::String:
        string(value.toString());
        break;
    case QJsonValue::Array:
        array(value.toArray());
        break;
    case QJsonValue::Object:
        object(value.toObject());
        break;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        put("null", 4);
        break;
    }
}

bool Sink::enter()
{
    if (m_depth == m_maxDepth) {
        m_tooDeep = true;
        m_cut = true;
        return false;
    }
    ++m_depth;
    return true;
}

void Sink::object(const QJsonObject &object)
{
    if (!enter())
        return;
    put('{');
    const auto end = object.constEnd();
    for (auto it = object.constBegin(); it != end; ++it) {
        if (stopping())
            return;
        if (it != object.constBegin())
            put(',');
        string(it.key());
        if (m_cut)
            return;
        put(':');
        value(it.value());
    }
    // A value inside that stopped stops this one too.
    if (m_cut)
        return;
    --m_depth;
    put('}');
}

void Sink::member(const QString &key)
{
    string(key);
    put(':');
}

void Sink::objectLeavingOut(const QJsonObject &object, const QLatin1String *path, int levels, int &cut)
{
    put('{');
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it != object.constBegin())
            put(',');
        const QString key = it.key();
        member(key);
        const QJsonValue child = it.value();
        if (key == path[0] && levels > 1 && child.isObject())
            objectLeavingOut(child.toObject(), path + 1, levels - 1, cut);
        else if (key == path[0] && levels == 1 && child.isArray())
            cut = m_used;
        else
            value(child);
    }
    put('}');
}

void Sink::array(const QJsonArray &array)
{
    if (!enter())
        return;
    put('[');
    const auto end = array.constEnd();
    for (auto it = array.constBegin(); it != end; ++it) {
        if (stopping())
            return;
        if (it != array.constBegin())
            put(',');
        value(*it);
    }
    if (m_cut)
        return;
    --m_depth;
    put(']');
}

} // namespace

void append(QByteArray &out, const QJsonObject &object)
{
    Sink(out).object(object);
}

void append(QByteArray &out, const QJsonArray &array)
{
    Sink(out).array(array);
}

void append(QByteArray &out, const QJsonValue &value)
{
    Sink(out).value(value);
}

int appendLeavingOut(QByteArray &out, const QJsonObject &object, QLatin1String outerKey, QLatin1String innerKey)
{
    const QLatin1String path[] = {outerKey, innerKey};
    int cut = -1;
    Sink(out).objectLeavingOut(object, path, 2, cut);
    return cut;
}

Written appendWithin(QByteArray &out, const QJsonArray &array, qint64 maxUnits, int maxDepth)
{
    Sink sink(out, maxUnits, maxDepth);
    sink.array(array);
    return Written{sink.units(), !sink.cut(), sink.tooDeep()};
}

} // namespace JsonWriter
