// The compact writer against Qt's: every document and every lone value must come out byte
// for byte as QJsonDocument::Compact writes it.
//
// Input: a first byte that picks the reading. Even: the rest is JSON text, as a page or a
// host would send it. Odd: the rest builds values directly, so that strings hold any
// UTF-16 unit (lone surrogates included) and numbers any double, one operation a byte:
//   0 string (a length byte, then two bytes a unit)  1 double (8 bytes)  2 integer (8 bytes)
//   3 true/false (next byte)  4 null  5 open an array  6 open an object  7 close
// An object's key is the string built just before its value; the key "" otherwise.
#include "fuzzing.h"
#include "jsondepth.h"
#include "jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVector>

#include <cstring>

namespace {

constexpr int MaxDepth = 64;
// Levels that much of what the builder makes goes past.
constexpr int ShallowLevels = 4;

QByteArray qtWriter(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void compare(const QJsonValue &value)
{
    QByteArray ours;
    JsonWriter::append(ours, value);
    FUZZ_CHECK(ours == qtWriter(value));
    // Appending adds to what is there and leaves it as it was.
    QByteArray after("x");
    JsonWriter::append(after, value);
    FUZZ_CHECK(after == "x" + ours);
    if (!value.isArray())
        return;
    // Within a limit: the UTF-16 length a page would see, and nothing past it.
    const qint64 units = QString::fromUtf8(ours).size();
    const QJsonArray array = value.toArray();
    QByteArray within;
    const JsonWriter::Written all = JsonWriter::appendWithin(within, array, units);
    FUZZ_CHECK(all.units == units && all.complete && !all.tooDeep && within == ours);
    // Past a smaller limit it stops, keeping a head of the text in whole characters.
    within.clear();
    const qint64 most = units / 2;
    const JsonWriter::Written head = JsonWriter::appendWithin(within, array, most);
    FUZZ_CHECK(ours.startsWith(within) && head.complete == (within == ours) && !head.tooDeep);
    FUZZ_CHECK(head.units > most && head.units == QString::fromUtf8(within).size());
    // Deeper than asked it stops at the first value too deep, as the depth check finds it.
    within.clear();
    const JsonWriter::Written shallow = JsonWriter::appendWithin(within, array, JsonWriter::NoLimit, ShallowLevels);
    FUZZ_CHECK(shallow.tooDeep == !JsonDepth::within(array, ShallowLevels));
    FUZZ_CHECK(shallow.complete == !shallow.tooDeep && ours.startsWith(within) && (within == ours) == shallow.complete);
}

class Builder
{
public:
    explicit Builder(const QByteArray &bytes)
        : m_bytes(bytes)
    {
    }

    QJsonValue build()
    {
        m_open.append(Open{false, QJsonArray(), QJsonObject(), QString()});
        while (m_at < m_bytes.size()) {
            const quint8 op = quint8(m_bytes.at(m_at++)) % 8;
            switch (op) {
            case 0: m_key = takeString(); add(m_key); break;
            case 1: add(takeDouble()); break;
            case 2: add(double(takeInteger())); add(QJsonValue(qint64(takeInteger()))); break;
            case 3: add(m_at < m_bytes.size() && (m_bytes.at(m_at++) & 1)); break;
            case 4: add(QJsonValue::Null); break;
            case 5:
            case 6:
                if (m_open.size() < MaxDepth)
                    m_open.append(Open{op == 6, QJsonArray(), QJsonObject(), m_key});
                break;
            case 7: close(); break;
            }
        }
        while (m_open.size() > 1)
            close();
        return m_open.constFirst().array;
    }

private:
    struct Open
    {
        bool isObject;
        QJsonArray array;
        QJsonObject object;
        QString key; // under which it goes into an enclosing object
    };

    void add(const QJsonValue &value)
    {
        Open &top = m_open.last();
        if (top.isObject)
            top.object.insert(m_key, value);
        else
            top.array.append(value);
    }
    void close()
    {
        if (m_open.size() < 2)
            return;
        const Open done = m_open.takeLast();
        m_key = done.key;
        add(done.isObject ? QJsonValue(done.object) : QJsonValue(done.array));
        compare(done.isObject ? QJsonValue(done.object) : QJsonValue(done.array));
    }
    QString takeString()
    {
        QString text;
        int units = m_at < m_bytes.size() ? quint8(m_bytes.at(m_at++)) : 0;
        for (; units > 0 && m_at + 1 < m_bytes.size(); --units, m_at += 2)
            text.append(QChar(ushort(quint8(m_bytes.at(m_at)) | quint8(m_bytes.at(m_at + 1)) << 8)));
        return text;
    }
    quint64 takeInteger()
    {
        quint64 bits = 0;
        const int size = qMin(8, m_bytes.size() - m_at);
        std::memcpy(&bits, m_bytes.constData() + m_at, size_t(size));
        m_at += size;
        return bits;
    }
    double takeDouble()
    {
        const quint64 bits = takeInteger();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const QByteArray &m_bytes;
    int m_at = 0;
    QString m_key;
    QVector<Open> m_open;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input = Fuzzing::bytesOf(data + 1, size - 1);
    if ((data[0] & 1) == 0) {
        const QJsonDocument document = QJsonDocument::fromJson(input);
        if (document.isObject())
            compare(document.object());
        else if (document.isArray())
            compare(document.array());
        return 0;
    }
    const QJsonValue built = Builder(input).build();
    compare(built);
    for (const QJsonValue &value : built.toArray())
        compare(value);
    return 0;
}
