#ifndef BENCHRIG_H
#define BENCHRIG_H

#include "itoolhost.h"
#include "tamselplugin.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

class PluginWebView;

// A host channel that answers every request with the same reply and keeps nothing,
// so that repeated requests cost the same.
class ReplyHost : public IToolHost
{
public:
    void request(const QJsonObject &, QJsonObject &objResponse) override { objResponse = reply; }

    QJsonObject reply;
};

// One plugin with its host channel, filled in as a host fills it, and the windows it made.
class BenchRig
{
public:
    BenchRig();
    ~BenchRig();
    BenchRig(const BenchRig &) = delete;
    BenchRig &operator=(const BenchRig &) = delete;

    PluginWebView *studentWindow();
    PluginWebView *readyStudentWindow();
    PluginWebView *teacherWindow();

    TamselPlugin plugin;
    ReplyHost host;

private:
    std::vector<PluginWebView *> m_windows;
};

// The last page call a window made, for checking a route before it is timed.
class PageCallRecorder
{
public:
    explicit PageCallRecorder(PluginWebView *view);
    ~PageCallRecorder();
    PageCallRecorder(const PageCallRecorder &) = delete;
    PageCallRecorder &operator=(const PageCallRecorder &) = delete;

    QString name;
    QString text;

private:
    QMetaObject::Connection m_connection;
};

// Answer events as a class of students produces them, all different.
QJsonArray answerItems(int count);
QJsonObject changeMessage(const QJsonArray &items);

#endif // BENCHRIG_H
