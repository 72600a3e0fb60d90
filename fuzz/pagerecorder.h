#ifndef PAGERECORDER_H
#define PAGERECORDER_H

#include "fuzzing.h"
#include "pluginwebview.h"

#include <QList>
#include <QObject>
#include <QString>

struct PageCall
{
    QString name;
    QString text;
    bool operator==(const PageCall &other) const
    {
        return name == other.name && text == other.text;
    }
};

// Every call a window's page receives; it outlives the window so that a call made
// to a window after its deletion is caught rather than lost.
class PageRecorder
{
public:
    explicit PageRecorder(PluginWebView *view)
    {
        m_invoked = QObject::connect(view, &PluginWebView::sig_invoked,
                                     [this](const QString &name, const QString &text) {
                                         FUZZ_CHECK(!deleted);
                                         calls.append({name, text});
                                     });
        m_destroyed = QObject::connect(view, &QObject::destroyed, [this] { deleted = true; });
    }
    ~PageRecorder()
    {
        QObject::disconnect(m_invoked);
        QObject::disconnect(m_destroyed);
    }
    PageRecorder(const PageRecorder &) = delete;
    PageRecorder &operator=(const PageRecorder &) = delete;

    QList<PageCall> calls;
    bool deleted = false;

private:
    QMetaObject::Connection m_invoked;
    QMetaObject::Connection m_destroyed;
};

#endif // PAGERECORDER_H
