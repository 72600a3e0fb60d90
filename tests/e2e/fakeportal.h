#ifndef FAKEPORTAL_H
#define FAKEPORTAL_H

#include "classroom/classroom.h"
#include "lesson/pagedriver.h"
#include "pluginwebview.h"
#include "traffic/trafficlog.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Plays the portal pages in engine-less windows. The plugin asks the host for a token
// each time it points a window at the portal: that window's page then loads, fresh, and
// reports ready one event-loop turn later (or once let go, while held). Each page records
// every call it gets and keeps the items of the changes since it loaded, as the demo
// pages do.
class FakePortal : public QObject, public PageDriver
{
public:
    FakePortal(Classroom *classroom, TrafficLog *traffic,
               const QString &lessonCode = QStringLiteral("LESSON"))
        : m_classroom(classroom)
        , m_lessonCode(lessonCode)
    {
        connect(classroom->seats(), &ClassroomSeats::windowOpened, this, &FakePortal::watch);
        connect(traffic, &TrafficLog::inserted, this, [this](int, const TrafficLog::Entry &entry) {
            if (entry.crossing == TrafficLog::Crossing::PluginToHost
                && entry.name == QLatin1String("request")) {
                if (!m_toLoad.contains(entry.window))
                    m_toLoad.append(entry.window);
                scheduleLoad();
            }
        });
    }

    // While held, pages that get a new address stay loading.
    void setHold(bool hold)
    {
        m_hold = hold;
        scheduleLoad();
    }

    QStringList calls(QWidget *window) const { return m_pages.value(window).calls; }
    // Whether each page keeps the calls it got, for calls(); a page keeps its items either way.
    void setKeepsCalls(bool keeps) { m_keepsCalls = keeps; }
    // Called with each change's items as a page takes them, so that a watcher need not
    // read the call's text a second time.
    void watchChanges(std::function<void(QWidget *, const QJsonArray &)> watcher) { m_changes = std::move(watcher); }
    QJsonArray items(QWidget *window) const { return m_pages.value(window).items; }

    void publish(QWidget *teacher, const QString &question, const QStringList &options) override
    {
        ++m_revision;
        const QJsonObject item{{QStringLiteral("revision"), m_revision},
                               {QStringLiteral("question"), question},
                               {QStringLiteral("options"), QJsonArray::fromStringList(options)}};
        business(teacher, QStringLiteral("onSomethingChanged"),
                 QJsonObject{{QStringLiteral("items"), QJsonArray{item}}});
    }
    void endQuestion(QWidget *teacher) override
    {
        business(teacher, QStringLiteral("onSomethingRemoved"), QJsonObject());
    }
    void answer(QWidget *student, int option, std::function<void(bool)> done) override
    {
        const QJsonObject answer{{QStringLiteral("option"), option}};
        business(student, QStringLiteral("onSomethingChanged"),
                 QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("answer"), answer}}}}});
        QTimer::singleShot(0, this, [done] { done(true); });
    }
    // These pages are no documents: a script never runs in them.
    void run(QWidget *, const QString &, std::function<void(const PageResult &)> done) override
    {
        QTimer::singleShot(0, this, [done] {
            done(PageResult{false, QJsonValue(), QStringLiteral("the fake portal runs no scripts")});
        });
    }
    bool reload(QWidget *window) override
    {
        const QString name = m_classroom->seats()->windowName(window);
        if (!qobject_cast<PluginWebView *>(window) || name.isEmpty())
            return false;
        if (!m_toLoad.contains(name))
            m_toLoad.append(name);
        scheduleLoad();
        return true;
    }
    void readItems(QWidget *student, std::function<void(const QJsonArray &)> done) override
    {
        QPointer<QWidget> window = student;
        QTimer::singleShot(0, this, [this, window, done] { done(window ? items(window) : QJsonArray()); });
    }

    // The page's own actions, as a page click makes them: on a later turn.
    void business(QWidget *window, const QString &name, const QJsonObject &event)
    {
        QPointer<PluginWebView> view = qobject_cast<PluginWebView *>(window);
        QTimer::singleShot(0, this, [view, name, event] {
            if (view)
                emit view->sig_business(name, event, QString());
        });
    }

private:
    struct Page
    {
        QStringList calls;
        QJsonArray items;
    };
    std::function<void(QWidget *, const QJsonArray &)> m_changes;

    void watch(QWidget *window)
    {
        auto *view = qobject_cast<PluginWebView *>(window);
        if (!view || m_views.contains(view))
            return;
        m_views.append(view);
        connect(view, &PluginWebView::sig_invoked, this,
                [this, view](const QString &strName, const QString &strText) {
                    Page &page = m_pages[view];
                    if (m_keepsCalls)
                        page.calls.append(strText.isEmpty() ? strName : strName + QLatin1Char(' ') + strText);
                    if (strName == QLatin1String("onSomethingChanged")) {
                        const QJsonArray items = QJsonDocument::fromJson(strText.toUtf8())
                                                     .object().value(QStringLiteral("items")).toArray();
                        for (const QJsonValue &item : items)
                            page.items.append(item);
                        if (m_changes)
                            m_changes(view, items);
                    }
                });
        connect(view, &QObject::destroyed, this, [this, view] {
            m_views.removeAll(view);
            m_pages.remove(view);
        });
    }

    void scheduleLoad()
    {
        if (m_loadScheduled)
            return;
        m_loadScheduled = true;
        QTimer::singleShot(0, this, &FakePortal::loadChanged);
    }

    // The address is set inside the host's call: the page loads after the call has returned.
    void loadChanged()
    {
        m_loadScheduled = false;
        if (m_hold)
            return;
        const QStringList names = m_toLoad;
        m_toLoad.clear();
        for (const QString &name : names) {
            QWidget *window = name == QLatin1String("teacher")
                                  ? m_classroom->seats()->teacherWindow()
                                  : m_classroom->seats()->studentWindow(name.section(QLatin1Char(' '), 1).toInt());
            auto *view = qobject_cast<PluginWebView *>(window);
            if (!view || view->url().isEmpty())
                continue;
            Page &page = m_pages[view];
            page.calls.append(QStringLiteral("loaded"));
            page.items = QJsonArray();
            const bool teacher = view == m_classroom->seats()->teacherWindow();
            emit view->sig_ready(teacher ? QJsonObject{{QStringLiteral("lessonCode"), m_lessonCode}}
                                         : QJsonObject());
        }
    }

    Classroom *m_classroom;
    QString m_lessonCode;
    bool m_hold = false;
    bool m_keepsCalls = true;
    bool m_loadScheduled = false;
    int m_revision = 0;
    QVector<PluginWebView *> m_views;
    QStringList m_toLoad;
    QHash<QObject *, Page> m_pages;
};

#endif // FAKEPORTAL_H
