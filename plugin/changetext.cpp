/*
 * Keeps the written text of the last items array so that further windows handed an equal array
 * under equal limits get it without another run of the writer; a window already served has it
 * written afresh, and a queued call empties the cache once the event loop runs.
 */
#include "changetext.h"

#include "jsonwriter.h"

ChangeText::Text ChangeText::of(const QObject *window, const QJsonArray &items, qint64 mostCharacters, int mostLevels)
{
    // Equal arrays that share their data compare at once; others stop at the first difference.
    if (m_held && mostCharacters == m_mostCharacters && mostLevels == m_mostLevels && !m_windows.contains(window)
        && items == m_items) {
        m_windows.append(window);
        return m_text;
    }
    if (m_windows.size() == 1)
        m_windows.first() = window;
    else
        m_windows = {window};
    m_items = items;
    m_mostCharacters = mostCharacters;
    m_mostLevels = mostLevels;
    m_text.utf8.clear();
    const JsonWriter::Written written = JsonWriter::appendWithin(m_text.utf8, items, mostCharacters, mostLevels);
    m_text.characters = written.units;
    m_text.complete = written.complete;
    m_text.tooDeep = written.tooDeep;
    m_held = true;
    // One call to forget is queued at a time, so texts written before it runs share it.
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
