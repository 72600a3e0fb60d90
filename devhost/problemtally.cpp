#include "problemtally.h"

#include "traffic/trafficlog.h"

namespace {

// The status bar is one line: a long error is cut, the traffic panel has it whole.
constexpr int ShownChars = 160;

QString cut(const QString &text)
{
    const QString line = text.section(QLatin1Char('\n'), 0, 0);
    return line.size() > ShownChars ? line.left(ShownChars) + QChar(0x2026) : line;
}

} // namespace

ProblemTally::ProblemTally(TrafficLog *traffic, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    connect(traffic, &TrafficLog::inserted, this, [this](int, const TrafficLog::Entry &entry) {
        if (entry.crossing != TrafficLog::Crossing::Problem)
            return;
        ++m_count;
        if (entry.name == QLatin1String("uncaught error"))
            m_lastError = QStringLiteral("%1: %2").arg(entry.window.isEmpty() ? tr("a window") : entry.window, entry.text);
        update();
    });
    update();
}

void ProblemTally::setFailure(const QString &failure)
{
    m_failure = failure;
    update();
}

void ProblemTally::update()
{
    // Nothing while nothing went wrong: the status bar keeps its room for the lesson.
    QStringList parts;
    if (!m_failure.isEmpty())
        parts.append(tr("Failed: %1").arg(cut(m_failure)));
    if (m_count > 0)
        parts.append(tr("%n problem(s)", nullptr, m_count));
    if (!m_lastError.isEmpty())
        parts.append(tr("last uncaught error: %1").arg(cut(m_lastError)));
    setText(parts.join(QLatin1String("; ")));
    // The whole of it, for a failure or an error the line cuts.
    setToolTip(QStringList{m_failure, m_lastError}.join(QLatin1Char('\n')).trimmed());
}
