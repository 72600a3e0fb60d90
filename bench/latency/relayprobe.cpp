/*
 * Runs two web views in one process, each with its own channel, and joins their endpoints so that
 * a text sent by one page is delivered to the other. The pages load with their role and way of
 * crossing in the address, report that they listen, and the second report makes the teacher page
 * begin. That page later hands over both sets of times as JSON, which ends the event loop; the
 * timeout ends it otherwise.
 */
#include "relayprobe.h"

#include "latencypage.h"
#include "samples.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <memory>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The channel's script in a world of its own, before any of the page's.
QWebEngineScript ownWorldScript()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("relay-world"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    // One function wraps both scripts, so the second sees what the first declares while neither
    // adds its declarations to the world's globals. A resource that cannot be opened contributes
    // an empty text, without an error here.
    script.setSourceCode(QStringLiteral("(function () {\n") + resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"))
                         + QLatin1Char('\n') + resourceText(QStringLiteral(":/latency/relayworld.js"))
                         + QStringLiteral("})();\n"));
    return script;
}

QString crossingName(RelayProbe::Crossing crossing)
{
    switch (crossing) {
    case RelayProbe::Crossing::Call:
        return QStringLiteral("call");
    case RelayProbe::Crossing::Write:
        return QStringLiteral("write");
    case RelayProbe::Crossing::OwnWorldWrite:
        break;
    }
    return QStringLiteral("world");
}

// One page of the relay with its own channel.
struct RelayPage
{
    RelayPage(const QString &role, RelayProbe::Crossing crossing)
        : role(role)
        , crossing(crossing)
    {
        channel.registerObject(QStringLiteral("relay"), &endpoint);
        // The channel and the script must name the same world, as the channel's transport object
        // exists only in the world given to setWebChannel. The script is added before load() so
        // that it is in place when the document is created.
        if (crossing == RelayProbe::Crossing::OwnWorldWrite) {
            view.page()->setWebChannel(&channel, QWebEngineScript::ApplicationWorld);
            view.page()->scripts().insert(ownWorldScript());
        } else {
            view.page()->setWebChannel(&channel);
        }
        view.resize(320, 240);
        view.show();
    }

    void load(int warmup, int events)
    {
        QUrl url = latencyPage(QStringLiteral("relay.html"), warmup, events);
        // Starts from the query already in the address, because setQuery replaces the whole of it
        // and would otherwise drop warmup and events.
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("role"), role);
        query.addQueryItem(QStringLiteral("crossing"), crossingName(crossing));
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
    // Signal joined to signal: both endpoints live in this thread, so delivered goes out within
    // the sender's emit, with no parsing or queue in C++ between them.
    QObject::connect(&teacher.endpoint, &RelayEndpoint::sent, &student.endpoint, &RelayEndpoint::delivered);
    QObject::connect(&student.endpoint, &RelayEndpoint::sent, &teacher.endpoint, &RelayEndpoint::delivered);

    // Both pages listening: the teacher page is told to begin.
    int listening = 0;
    // Counts reports without telling the pages apart, so each page has to report once. Only the
    // step from 1 to 2 sends the start; a third report would not send it again.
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
    // Only the finished handler fills these, so a new probe that times out has both empty and
    // returns false for one or more events.
    return int(oneWay.size()) == events && int(roundTrip.size()) == events;
}
