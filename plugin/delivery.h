#ifndef DELIVERY_H
#define DELIVERY_H

#include "changetext.h"

#include <QByteArray>
#include <QString>

class PluginWebView;
class QJsonArray;
class QObject;
class WindowState;

// The delivery model: every document of the portal that reports ready in a window is
// given the opening call, then every item of the window's lesson in one call, then each
// later change as it comes. Documents that have not reported ready are given nothing
// (the engine view drops calls that reach them), so a document that reloads itself
// misses nothing and gets nothing twice. A change's items are written once for all the
// windows one message goes to.
class Delivery
{
public:
    // plugin: the owner, whose thread the written texts are forgotten on.
    explicit Delivery(QObject *plugin);

    // The text of a change's items for the window, at most as long and as deep as a page
    // takes them in a call (ChangeText::of).
    ChangeText::Text itemsText(const QObject *window, const QJsonArray &items, int mostLevels);

    // The document showing in the window reported ready: its opening call, then what it
    // has not been given of the lesson.
    void openDocument(PluginWebView *view, WindowState *state, const QString &opening);
    // A change's items, as the compact text of their array, and its characters: less than
    // zero for a text not written to its end, being longer than a page takes.
    void receiveChange(PluginWebView *view, WindowState *state, const QByteArray &itemsText, int characters);

private:
    static void catchUp(PluginWebView *view, WindowState *state);

    ChangeText *m_changeText;
};

#endif // DELIVERY_H
