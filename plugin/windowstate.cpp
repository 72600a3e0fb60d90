#include "windowstate.h"

#include <algorithm>

WindowState::WindowState(QObject *window)
    : QObject(window)
{
}

WindowState *WindowState::of(QObject *window)
{
    if (auto *state = window->findChild<WindowState *>(QString(), Qt::FindDirectChildrenOnly))
        return state;
    return new WindowState(window);
}

WindowState *WindowState::madeBy(QObject *window, const QObject *maker)
{
    if (!window)
        return nullptr;
    auto *state = window->findChild<WindowState *>(QString(), Qt::FindDirectChildrenOnly);
    return state && state->m_maker == maker ? state : nullptr;
}

void WindowState::startLesson()
{
    m_items.clear();
    m_changeEnds.clear();
    m_sent = 0;
}

void WindowState::addItems(const QByteArray &arrayText)
{
    // "[]" adds nothing; otherwise the text between the brackets joins the log.
    if (arrayText.size() <= 2)
        return;
    if (!m_items.isEmpty())
        m_items += ',';
    m_items.append(arrayText.constData() + 1, arrayText.size() - 2);
    m_changeEnds.append(m_items.size());
}

QString WindowState::takeUnsent()
{
    // The first change not yet given, then as many more as fit.
    auto end = std::upper_bound(m_changeEnds.cbegin(), m_changeEnds.cend(), m_sent);
    if (end == m_changeEnds.cend())
        return QString();
    const int from = m_sent == 0 ? 0 : m_sent + 1;
    constexpr int Frame = 12; // {"items":[ and ]}
    int to = *end;
    for (++end; end != m_changeEnds.cend() && *end - from + Frame <= MaxPageText; ++end)
        to = *end;
    m_sent = to;

    QByteArray text;
    text.reserve(to - from + Frame);
    text += "{\"items\":[";
    text.append(m_items.constData() + from, to - from);
    text += "]}";
    return QString::fromUtf8(text);
}
