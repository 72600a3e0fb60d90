#ifndef CLOSINGWINDOWS_H
#define CLOSINGWINDOWS_H

#include <QObject>

class QWidget;
class TrafficLog;

// The student windows the client has closed, kept until their page has run
// onSomethingRemoved, so that what a page sends from it (a beacon, say) leaves before
// its document goes; or for GraceMsecs at most, as a page busy in a loop never does.
// Then the window is deleted, and a client row says whether its page got the call.
class ClosingWindows : public QObject
{
    Q_OBJECT

public:
    static constexpr int GraceMsecs = 2000;

    explicit ClosingWindows(TrafficLog *traffic, QObject *parent = nullptr);

    // After closeWidget: the window is out of the layout, and deleted here.
    void retire(QWidget *window, const QString &name);

private:
    TrafficLog *m_traffic;
};

#endif // CLOSINGWINDOWS_H
