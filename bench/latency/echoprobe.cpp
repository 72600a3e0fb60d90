/*
 * Times texts that a page sends to C++ and gets straight back, inside a nested event loop that
 * ends on the page's report or on the timeout. The page supplies the round trips as a JSON array,
 * while the endpoint clocks its own sending of each text.
 */
#include "echoprobe.h"

#include "latencypage.h"
#include "samples.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

void EchoEndpoint::echo(const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    emit echoed(text);
    sendTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
}

void EchoEndpoint::done(const QString &timesText)
{
    emit finished(timesText);
}

bool EchoProbe::run(int warmup, int events, int timeoutMs)
{
    EchoEndpoint endpoint;
    QWebChannel channel;
    channel.registerObject(QStringLiteral("echo"), &endpoint);
    // Goes before the channel it uses.
    QWebEngineView view;
    view.page()->setWebChannel(&channel);
    view.resize(320, 240);
    view.show();

    QEventLoop loop;
    QString timesText;
    QObject::connect(&endpoint, &EchoEndpoint::finished, &loop, [&](const QString &text) {
        timesText = text;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);

    view.load(latencyPage(QStringLiteral("echo.html"), warmup, events));
    loop.exec();

    roundTrips = samplesFrom(QJsonDocument::fromJson(timesText.toUtf8()).array());
    // The endpoint timed the warmup texts too, so they are cut here. The min keeps the start
    // inside the vector: 500 warmup with 200 sent skips 200 and leaves none.
    const size_t untimed = std::min(size_t(warmup), endpoint.sendTimes.size());
    sendTimes.assign(endpoint.sendTimes.begin() + untimed, endpoint.sendTimes.end());
    return int(roundTrips.size()) == events;
}
