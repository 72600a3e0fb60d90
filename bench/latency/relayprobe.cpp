#include "relayprobe.h"

#include "latencypage.h"
#include "samples.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// One page of the relay with its own channel.
struct RelayPage
{
    RelayPage(const QString &role, RelayProbe::Crossing crossing)
        : role(role)
        , crossing(crossing)
    {
        channel.registerObject(QStringLiteral("relay"), &endpoint);
        view.page()->setWebChannel(&channel);
        view.resize(320, 240);
        view.show();
    }

    void load(int warmup, int events)
    {
        QUrl url = latencyPage(QStringLiteral("relay.html"), warmup, events);
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("role"), role);
        query.addQueryItem(QStringLiteral("crossing"), crossing == RelayProbe::Crossing::Write
                                                           ? QStringLiteral("write") : QStringLiteral("call"));
        url.setQuery(query);
        view.load(url);
    }

    QString role;
    RelayProbe::Crossing crossing;
    RelayEndpoint endpoint;
    QWebChannel channel;
    // Goes before the channel it uses.
    QWebEngineView view;
};

} // namespace

bool RelayProbe::run(int warmup, int events, int timeoutMs)
{
    RelayPage teacher(QStringLiteral("teacher"), m_crossing);
    RelayPage student(QStringLiteral("student"), m_crossing);
    QObject::connect(&teacher.endpoint, &RelayEndpoint::sent, &student.endpoint, &RelayEndpoint::delivered);
    QObject::connect(&student.endpoint, &RelayEndpoint::sent, &teacher.endpoint, &RelayEndpoint::delivered);

    // Both pages listening: the teacher page is told to begin.
    int listening = 0;
    const auto pageListening = [&] {
        if (++listening == 2)
            emit teacher.endpoint.delivered(QStringLiteral("{\"items\":[{\"go\":true}]}"));
    };
    QObject::connect(&teacher.endpoint, &RelayEndpoint::pageListening, pageListening);
    QObject::connect(&student.endpoint, &RelayEndpoint::pageListening, pageListening);

    QEventLoop loop;
    QObject::connect(&teacher.endpoint, &RelayEndpoint::finished, &loop, [&](const QString &text) {
        const QJsonObject results = QJsonDocument::fromJson(text.toUtf8()).object();
        oneWay = samplesFrom(results.value(QStringLiteral("oneWay")).toArray());
        roundTrip = samplesFrom(results.value(QStringLiteral("roundTrip")).toArray());
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);

    teacher.load(warmup, events);
    student.load(warmup, events);
    loop.exec();
    return int(oneWay.size()) == events && int(roundTrip.size()) == events;
}
