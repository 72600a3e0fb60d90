// How the classroom names its windows, for lesson scripts, the traffic and window titles.
#include "classroom.h"

// windowNamed and canOpenWindow take this text apart again, so the three must change together.
QString Classroom::studentName(int number)
{
    return QStringLiteral("student %1").arg(number);
}

QString Classroom::windowName(const QWidget *window) const
{
    if (!window)
        return QString();
    // The remembered name comes first: a window whose seat has been cleared is still student 2,
    // not just window.
    const auto named = m_names.constFind(window);
    if (named != m_names.cend())
        return *named;
    if (window == m_teacher)
        return QStringLiteral("teacher");
    for (const Seat &seat : m_seats) {
        if (seat.window == window)
            return studentName(seat.number);
    }
    return QStringLiteral("window");
}

QWidget *Classroom::windowNamed(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacher;
    const QString prefix = QStringLiteral("student ");
    if (!name.startsWith(prefix))
        return nullptr;
    bool ok = false;
    // The prefix has 8 characters, so "student 3" leaves "3"; text that is no number gives null.
    const int number = name.mid(prefix.size()).toInt(&ok);
    return ok ? studentWindow(number) : nullptr;
}

// Asks for a seat rather than a window, so unlike windowNamed it already holds before the
// student's window is opened.
bool Classroom::canOpenWindow(const QString &name) const
{
    if (name == QLatin1String("teacher"))
        return m_teacherHere;
    const QString prefix = QStringLiteral("student ");
    bool ok = false;
    const int number = name.startsWith(prefix) ? name.mid(prefix.size()).toInt(&ok) : 0;
    for (const Seat &seat : m_seats) {
        if (ok && seat.number == number)
            return true;
    }
    return false;
}

QString Classroom::windowTitle(const QWidget *window) const
{
    const QString name = windowName(window);
    QJsonObject user;
    if (name == QLatin1String("teacher")) {
        user = m_settings.teacher;
    } else {
        // Matched by window, not by name: one that has left its seat finds no user and keeps the
        // bare name as its title.
        for (const Seat &seat : m_seats) {
            if (seat.window == window)
                user = m_settings.studentUser(seat.number);
        }
    }
    const QString userName = user.value(QStringLiteral("name")).toString();
    return userName.isEmpty() ? name : QStringLiteral("%1: %2").arg(name, userName);
}
