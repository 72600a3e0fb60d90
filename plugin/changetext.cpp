#include "changetext.h"

#include "jsonwriter.h"

#include <limits>

ChangeText::Text ChangeText::of(const QObject *window, const QJsonArray &items, qint64 mostCharacters, bool whole)
{
    // Equal arrays that share their data compare at once; others stop at the first difference.
    if (m_held && (m_text.whole || !whole) && !m_windows.contains(window) && items == m_items) {
        m_windows.append(window);
        return m_text;
    }
    m_windows = {window};
    m_items = items;
    m_text = Text();
    const qint64 written = JsonWriter::appendWithin(
        m_text.utf8, items, whole ? std::numeric_limits<qint64>::max() : mostCharacters);
    m_text.whole = written >= 0;
    m_text.characters = qMax<qint64>(written, 0);
    m_held = true;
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
