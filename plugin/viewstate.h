#ifndef VIEWSTATE_H
#define VIEWSTATE_H

#include "tamselprotocol.h"

#include <QJsonArray>
#include <QJsonObject>

class QObject;

// The contract's per-window state, kept as dynamic properties on the window itself.
namespace ViewState {

constexpr char Participant[] = "participant";
constexpr char WexaAppId[] = "WexaAppID";
constexpr char MeetingId[] = "MeetingID";
constexpr char EventData[] = "EventData";
constexpr char LessonCode[] = "LessonCode";
constexpr char Message[] = "Message";

// Read by the view when it is given an address: origins it also serves besides the portal's.
constexpr const char *AllowedOrigins = Protocol::AllowedOriginsProperty;

// Appends items to the window's pending list, or starts the list with them.
void appendItems(QObject *view, const QJsonArray &items);
void clear(QObject *view, const char *name);

QJsonObject snapshot(const QObject *view, const QString &title);

} // namespace ViewState

#endif // VIEWSTATE_H
