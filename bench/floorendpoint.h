#ifndef FLOORENDPOINT_H
#define FLOORENDPOINT_H

#include <QObject>
#include <QString>

// What the floor's page reaches over its bare channel.
class FloorEndpoint : public QObject
{
    Q_OBJECT

public slots:
    void listening() { emit pageListening(); }
    void took(int length) { emit pageTook(length); }

signals:
    // Carries a page call's text to the page.
    void called(const QString &text);
    void pageListening();
    void pageTook(int length);
};

#endif // FLOORENDPOINT_H
