#include "changetext.h"

#include "jsonwriter.h"

#include <QCborArray>

namespace {

// Whether the two arrays hold the same data, not merely equal data: the host hands one
// message to every window, and its copies share their data. An equal array built apart
// is written again; comparing values would recurse as deep as the host nested them,
// before anything has checked how deep that is. A JSON array shares its data with the
// CBOR array it converts to, and CBOR iterators compare by that data.
bool sameData(const QJsonArray &one, const QJsonArray &other)
{
    return QCborArray::fromJsonArray(one).constBegin() == QCborArray::fromJsonArray(other).constBegin();
}

} // namespace

ChangeText::Text ChangeText::of(const QObject *window, const QJsonArray &items, qint64 mostCharacters, int mostLevels)
{
    if (m_held && mostCharacters == m_mostCharacters && mostLevels == m_mostLevels && !m_windows.contains(window)
        && sameData(items, m_items)) {
        m_windows.append(window);
        return m_text;
    }
    if (m_windows.size() == 1)
        m_windows.first() = window;
    else
        m_windows = {window};
    m_mostCharacters = mostCharacters;
    m_mostLevels = mostLevels;
    m_text.utf8.clear();
    const JsonWriter::Written written = JsonWriter::appendWithin(m_text.utf8, items, mostCharacters, mostLevels);
    m_text.characters = written.units;
    m_text.complete = written.complete;
    m_text.tooDeep = written.tooDeep;
    // Items nested too deep are not kept: held last here, they would be freed here, and
    // freeing them recurses as deep as they go.
    m_held = !written.tooDeep;
    m_items = m_held ? items : QJsonArray();
    if (!m_forgetting) {
        m_forgetting = true;
        QMetaObject::invokeMethod(this, &ChangeText::forget, Qt::QueuedConnection);
    }
    return m_text;
}

void ChangeText::forget()
{
    m_forgetting = false;
    m_held = false;
    m_windows.clear();
    m_items = QJsonArray();
    m_text = Text();
}
