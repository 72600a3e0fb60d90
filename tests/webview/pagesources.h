#ifndef PAGESOURCES_H
#define PAGESOURCES_H

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Values a page passes to the view, as JavaScript source, and as the view should report them.

// An object nested depth levels deep, innermost {"end":true} or {"end":"<text>"}, as
// JavaScript source and as the object the view should report.
inline QString nestedSource(int depth, const QString &text = QString())
{
    const QString end = text.isNull() ? QStringLiteral("true") : QLatin1Char('\'') + text + QLatin1Char('\'');
    return QStringLiteral("(function () { var o = {end: %2}; for (var i = 1; i < %1; ++i) o = {n: o}; "
                          "return o; })()").arg(depth).arg(end);
}

inline QJsonObject nestedObject(int depth, const QString &text = QString())
{
    QJsonObject object{{QStringLiteral("end"), text.isNull() ? QJsonValue(true) : QJsonValue(text)}};
    for (int i = 1; i < depth; ++i)
        object = QJsonObject{{QStringLiteral("n"), object}};
    return object;
}

// An object whose JSON text is exactly length characters: {"a":"xx…"}.
inline QString sizedSource(int length)
{
    return QStringLiteral("{a: 'x'.repeat(%1)}").arg(length - 8);
}

inline QJsonObject sizedObject(int length)
{
    return QJsonObject{{QStringLiteral("a"), QString(length - 8, QLatin1Char('x'))}};
}

#endif // PAGESOURCES_H
