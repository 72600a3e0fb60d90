#ifndef FLOORS_H
#define FLOORS_H

#include "interleaved.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class IToolPlugin;

namespace Flavour {
class FloorPage;
}

// The least work each route has to do: the texts, objects and view properties it
// must produce, built straight from their inputs with the compact writer the routes use
// too. A route is judged by its time over its floor's, and shown over the same floor
// written with Qt's serialiser, the one the routes used before.
namespace Floor {

// While one lives on a thread, the floors there write their texts with Qt's serialiser.
class QtWriter
{
public:
    QtWriter();
    ~QtWriter();
    QtWriter(const QtWriter &) = delete;
    QtWriter &operator=(const QtWriter &) = delete;
};

// A contract log line, "label text", as the plugin writes it: the text cut at the
// plugin's line length. Only the part that is written is turned into a string.
void writeLine(const char *label, const QByteArray &utf8Text);

// The compact text of an array or an object: one pass of the writer.
QByteArray serialised(const QJsonArray &array);
QByteArray serialised(const QJsonObject &object);

// The page text of a change: {"items":[...]}.
QString itemsText(const QJsonArray &items);

// A change delivered by the host: read as the contract reads it, its items written
// once for the "json=" line, the page and the lesson.
class HostChange
{
public:
    // page: where changes go; null for a page that is not ready yet.
    explicit HostChange(Flavour::FloorPage *page) : m_page(page) {}

    void deliver(const QJsonObject &message);
    // The lesson's item texts, joined by commas.
    const QByteArray &lesson() const { return m_lesson; }
    void startLesson() { m_lesson.clear(); }

private:
    Flavour::FloorPage *m_page;
    QByteArray m_lesson;
};

// A change whose items' text is longer than a page takes, refused: the least that finds
// that out writes the text once up to a little past the page's limit, and the "json="
// line's head from it when debug output is on. Nothing goes to a page or to the lesson,
// and nothing is kept. Returns the characters written.
qint64 refuseChange(const QJsonObject &message, qint64 pageLimit);

// A window's snapshot, as the host receives it.
QJsonObject snapshot(const QString &lessonCode, const QString &title, const QJsonArray &items);

// The teacher's one question event, the list of its opening snapshot.
const QJsonArray &openingList();
QJsonObject layout(const IToolPlugin &plugin);
// The object a teacher page receives once it reports ready.
QJsonObject openingPayload(const IToolPlugin &plugin, const QString &lessonCode);

// What the host's token reply contributes to the portal address.
struct TokenReply
{
    QString appId;
    QString conferenceId;
    QString token;
    QString expire;
    QString lang;
    QString env;
    QJsonObject user;
};

TokenReply readReply(const QJsonObject &reply);
QString portalAddress(const QString &base, const TokenReply &reply);

// Times a route beside its floor and beside the same floor written with Qt's serialiser.
template<typename Route, typename Work, typename Settle>
void timeRoute(benchmark::State &state, Route &&route, Work &&floor, Settle &&settle)
{
    Interleaved::runRoute(state, route, floor, [&floor] { QtWriter qt; floor(); }, settle);
}

template<typename Route, typename Work>
void timeRoute(benchmark::State &state, Route &&route, Work &&floor)
{
    timeRoute(state, route, floor, [] {});
}

} // namespace Floor

#endif // FLOORS_H
