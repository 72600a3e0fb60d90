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
    // A student window whose page has reported ready; null when it did not.
    PluginWebView *readyStudentWindow();
    PluginWebView *teacherWindow();

    TamselPlugin plugin;
    ReplyHost host;

private:
    std::vector<PluginWebView *> m_windows;
};

// The program's message handler drops debug lines, for routes and floors alike, so
// the figures leave out what a host's log sink costs; it counts them all the same.
namespace DebugLines {
void install();
quint64 written();
}

// While it lives, the host has switched debug output off for Qt's default category.
class DebugOff
{
public:
    DebugOff();
    ~DebugOff();
    DebugOff(const DebugOff &) = delete;
    DebugOff &operator=(const DebugOff &) = delete;
};

// A window in a lesson has been given its portal's address, whose token its log lines
// hide: this gives it one of the length and the characters a host's tokens have.
void giveToken(PluginWebView *view);

// Answer events as a class of students produces them, all different.
QJsonArray answerItems(int count, int first = 0);
QJsonObject changeMessage(const QJsonArray &items);

#endif // BENCHRIG_H
