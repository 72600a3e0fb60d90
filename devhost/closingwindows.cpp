#include "closingwindows.h"

#include "enginepagedriver.h"
#include "traffic/trafficlog.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWidget>

#include <memory>

ClosingWindows::ClosingWindows(TrafficLog *traffic, QObject *parent)
    : QObject(parent)
    , m_traffic(traffic)
{
}

void ClosingWindows::retire(QWidget *window, const QString &name)
{
    QWebEnginePage *page = EnginePageDriver::pageOf(window);
    if (!page) {
        window->deleteLater();
        return;
    }
    struct Closing
    {
        QPointer<QWidget> window;
        QElapsedTimer since;
        bool done = false;
    };
    auto closing = std::make_shared<Closing>();
    closing->window = window;
    closing->since.start();
    const QPointer<ClosingWindows> self(this);
    const auto finish = [self, closing, name](bool ran) {
        if (closing->done || !self)
            return;
        closing->done = true;
        const qint64 msecs = closing->since.elapsed();
        if (ran) {
            self->m_traffic->record(TrafficLog::Crossing::Client, name, QStringLiteral("deleted"),
                                    QStringLiteral("%1 ms after closeWidget, its page had run onSomethingRemoved").arg(msecs));
        } else {
            self->m_traffic->record(TrafficLog::Crossing::Client, name, QStringLiteral("deleted"),
                                    QStringLiteral("%1 ms after closeWidget, its page had not run onSomethingRemoved")
                                        .arg(msecs));
            self->m_traffic->record(TrafficLog::Crossing::Problem, name, QStringLiteral("call failed"),
                                    QStringLiteral("onSomethingRemoved had not run when the window was deleted, %1 ms "
                                                   "after closeWidget: a loop or a long task held the page")
                                        .arg(msecs));
        }
        if (closing->window)
            closing->window->deleteLater();
    };
    // The call went to the page ahead of this question, and the page runs it as soon as it
    // arrives: the answer comes once the callback has returned. A world of the dev host's
    // own, as the page watch asks in.
    page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                        [finish](const QVariant &answer) { finish(answer.isValid()); });
    // Never early: the grace time is the one the README states.
    QTimer::singleShot(GraceMsecs, Qt::PreciseTimer, this, [finish] { finish(false); });
}
