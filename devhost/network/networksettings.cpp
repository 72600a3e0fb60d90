/*
 * Stores link settings in two layers, one for every window and one per window name, and merges
 * them when a profile is asked for. Command-line text is checked and turned into the same window
 * names before it is stored, so both ways of setting a value meet in set().
 */
#include "network/networksettings.h"

void NetworkSettings::set(const QString &window, Field field, int value)
{
    // The lookup creates the window's entry on first use, with its other fields still unset.
    Overrides &target = window.isEmpty() ? m_all : m_windows[window];
    switch (field) {
    case Field::Delay:
        target.delay = value;
        break;
    case Field::Jitter:
        target.jitter = value;
        break;
    case Field::ReorderWindow:
        target.reorder = value;
        break;
    }
}

void NetworkSettings::apply(const Overrides &overrides, LinkProfile &profile)
{
    // An unset field lets the value beneath through, while an explicit 0 replaces it, so a window
    // can be freed of a general delay.
    profile.delayMsecs = overrides.delay.value_or(profile.delayMsecs);
    profile.jitterMsecs = overrides.jitter.value_or(profile.jitterMsecs);
    profile.reorderWindow = overrides.reorder.value_or(profile.reorderWindow);
}

LinkProfile NetworkSettings::profileFor(const QString &window) const
{
    LinkProfile profile;
    // The general layer goes first so that the window's own values win: a general delay of 300 and
    // a jitter of 50 for "student 2" give that window both.
    apply(m_all, profile);
    const auto own = m_windows.constFind(window);
    if (own != m_windows.cend())
        apply(*own, profile);
    return profile;
}

bool NetworkSettings::isIdeal() const
{
    // An empty name never has an entry of its own, so this tests the general layer alone.
    if (!profileFor(QString()).isIdeal())
        return false;
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!profileFor(it.key()).isIdeal())
            return false;
    }
    return true;
}

bool NetworkSettings::setFromText(Field field, const QString &text, QString *problem)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    QString window;
    if (colon >= 0) {
        // "2:50" and "student 2:50" both end up under "student 2". An empty name, as in ":50",
        // fails the number check and is refused.
        const QString who = text.left(colon);
        bool isSeat = false;
        QString number = who;
        if (number.startsWith(QLatin1String("student ")))
            number.remove(0, 8);
        const int seat = number.toInt(&isSeat);
        if (who == QLatin1String("teacher")) {
            window = who;
        } else if (isSeat && seat >= 1) {
            window = QStringLiteral("student %1").arg(seat);
        } else {
            *problem = QStringLiteral("--%1: \"%2\" is neither \"teacher\" nor \"student N\" (or the seat number N)")
                           .arg(fieldName(field), who);
            return false;
        }
    }
    bool ok = false;
    // Without a colon the index is -1, so mid(0) reads the whole text.
    const int value = text.mid(colon + 1).toInt(&ok);
    if (!ok || value < 0 || value > maximum(field)) {
        *problem = QStringLiteral("--%1 takes [WINDOW:]N with N from 0 to %2")
                       .arg(fieldName(field))
                       .arg(maximum(field));
        return false;
    }
    set(window, field, value);
    return true;
}

QString NetworkSettings::fieldName(Field field)
{
    switch (field) {
    case Field::Delay:
        return QStringLiteral("delay");
    case Field::Jitter:
        return QStringLiteral("jitter");
    case Field::ReorderWindow:
        return QStringLiteral("reorder-window");
    }
    return QString();
}

QString NetworkSettings::scriptKey(Field field)
{
    // Only this field is spelt differently in the two places: "reorder-window" as an option,
    // "reorderWindow" in a script.
    return field == Field::ReorderWindow ? QStringLiteral("reorderWindow") : fieldName(field);
}

int NetworkSettings::maximum(Field field)
{
    return field == Field::ReorderWindow ? MaxReorderWindow : MaxMsecs;
}
