#include "windowstate.h"

#include <algorithm>

namespace {

// A lesson grows a change at a time for as long as it lasts. Growing by half again, not
// by doubling, keeps what it holds within 1.5 times its text right after each growth.
template<typename Container>
void makeRoom(Container &container, int more)
{
    const int needed = container.size() + more;
    if (needed > container.capacity())
        container.reserve(qMax(needed, container.capacity() + container.capacity() / 2));
}

} // namespace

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

void WindowState::startLesson()
{
    // Given back, not kept for the next lesson: QVector's clear() keeps its capacity.
    m_items = QByteArray();
    m_changeEnds = QVector<int>();
    m_charEnds = QVector<int>();
    m_sent = 0;
}

void WindowState::addItems(const QByteArray &arrayText, int characters)
{
    // "[]" adds nothing; otherwise the text between the brackets joins the log.
    if (arrayText.size() <= 2)
        return;
    makeRoom(m_items, arrayText.size() - 1);
    makeRoom(m_changeEnds, 1);
    makeRoom(m_charEnds, 1);
    const int before = m_charEnds.isEmpty() ? -1 : m_charEnds.last();
    if (!m_items.isEmpty())
        m_items += ',';
    m_items.append(arrayText.constData() + 1, arrayText.size() - 2);
    m_changeEnds.append(m_items.size());
    // A comma before, the brackets left out.
    m_charEnds.append(before + 1 + characters - 2);
}

QString WindowState::takeUnsent()
{
    // The first change not yet given, then as many more as fit, counted in characters.
    const auto first = std::upper_bound(m_changeEnds.cbegin(), m_changeEnds.cend(), m_sent);
    if (first == m_changeEnds.cend())
        return QString();
    const int index = int(first - m_changeEnds.cbegin());
    const int from = m_sent == 0 ? 0 : m_sent + 1;
    const int fromChars = index == 0 ? 0 : m_charEnds.at(index - 1) + 1;
    constexpr int Frame = 12; // {"items":[ and ]}
    int last = index;
    while (last + 1 < m_charEnds.size() && m_charEnds.at(last + 1) - fromChars + Frame <= MaxPageText)
        ++last;
    const int to = m_changeEnds.at(last);
    m_sent = to;

    QByteArray text;
    text.reserve(to - from + Frame);
    text += "{\"items\":[";
    text.append(m_items.constData() + from, to - from);
    text += "]}";
    return QString::fromUtf8(text);
}
