#ifndef PORTALBASES_H
#define PORTALBASES_H

#include "fakehost.h"
#include "tamselplugin.h"

#include <QScopedPointer>
#include <QStringList>

const QString TeacherPre = QStringLiteral("https://teacher.pre.tamsel.example");
const QString StudentPre = QStringLiteral("https://student.pre.tamsel.example");
const QString TeacherPro = QStringLiteral("https://teacher.tamsel.example");
const QString StudentPro = QStringLiteral("https://student.tamsel.example");
const QStringList Defaults{TeacherPre, StudentPre, TeacherPro, StudentPro};

// The base a window is pointed at, for each side and environment, in the order
// teacher pre-release, student pre-release, teacher production, student production.
inline QStringList portalBases(TamselPlugin &plugin)
{
    FakeHost host;
    IToolHost *previous = plugin.m_pHost;
    plugin.m_pHost = &host;
    QStringList bases;
    for (const char *env : {"pre", "pre", "product", "product"}) {
        const bool teacher = bases.size() % 2 == 0;
        host.reply = QJsonObject{{"env", env}, {"host", teacher}};
        QScopedPointer<QWidget> window(plugin.createWidget());
        plugin.loadPortal(window.data());
        QString url = window->property("url").toString();
        url.truncate(url.indexOf(teacher ? QStringLiteral("?") : QStringLiteral("/quick-join/")));
        bases << url;
    }
    plugin.m_pHost = previous;
    return bases;
}

// The origins a window's bridge is told to serve besides the portal's own.
inline QStringList originsServed(TamselPlugin &plugin)
{
    FakeHost host;
    IToolHost *previous = plugin.m_pHost;
    plugin.m_pHost = &host;
    QScopedPointer<QWidget> window(plugin.createWidget());
    plugin.loadPortal(window.data());
    plugin.m_pHost = previous;
    return window->property("tamsel:allowedOrigins").toStringList();
}

#endif // PORTALBASES_H
