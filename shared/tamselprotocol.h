#ifndef TAMSELPROTOCOL_H
#define TAMSELPROTOCOL_H

// The names that host, plugin and portal page share: page calls and events, host
// message types and keys, the snapshot's keys, and the one host request with its reply.
// Compared exactly and case-sensitively everywhere.
namespace Protocol {

// Calls the view makes on the page, and the page's business events.
inline constexpr char AddedCall[] = "onSomethingAdded";
inline constexpr char ChangedCall[] = "onSomethingChanged";
inline constexpr char RemovedCall[] = "onSomethingRemoved";
// A page's business events carry the names of the calls they answer.
inline constexpr const char *ChangedEvent = ChangedCall;
inline constexpr const char *RemovedEvent = RemovedCall;

// What one page call carries at most, either way: a text of this many characters (UTF-16
// code units, as the page counts them; the channel's binary JSON refuses one of about
// twice this size), nested this many levels, the outermost counted as one (Qt's JSON
// parser stops there). The page's own script holds the same two figures.
inline constexpr int MaxPageText = 32 * 1024 * 1024;
inline constexpr int MaxDepth = 1024;

// The window's property that names the origins, besides the portal's own, whose pages
// the view serves: set by the plugin before it gives the window an address.
inline constexpr char AllowedOriginsProperty[] = "tamsel:allowedOrigins";

// Host messages: {"type": "add"|"change", "data": <a snapshot>}.
inline constexpr char TypeKey[] = "type";
inline constexpr char AddType[] = "add";
inline constexpr char ChangeType[] = "change";
inline constexpr char DataKey[] = "data";

// A snapshot: {"data": {"lessonCode": …}, "title": …, "items": […]}; a page's change
// event and the page text of a change carry "items" too.
inline constexpr char ItemsKey[] = "items";
inline constexpr char LessonCodeKey[] = "lessonCode";
inline constexpr char TitleKey[] = "title";

// The teacher page's opening payload: {"data": <snapshot>, "layout": {…}}.
inline constexpr char LayoutKey[] = "layout";

// The request a window makes on the host channel, and the keys of its reply.
inline constexpr char GetToken[] = "getToken";
inline constexpr char AppIdKey[] = "appid";
inline constexpr char ConferenceIdKey[] = "conferenceId";
inline constexpr char TokenKey[] = "token";
inline constexpr char ExpireKey[] = "expire";
inline constexpr char LangKey[] = "lang";
inline constexpr char HostKey[] = "host";
inline constexpr char EnvKey[] = "env";
inline constexpr char UserKey[] = "user";
inline constexpr char ProductEnv[] = "product";

// The student portal's join path, followed by the lesson code as one segment.
inline constexpr char JoinPath[] = "/quick-join/";

// The portal address's query keys, in the order the address carries them.
inline constexpr char ChannelQueryKey[] = "channel";
inline constexpr char Channel[] = "quorvia";
inline constexpr char AppIdQueryKey[] = "wexaAppId";
inline constexpr char ConferenceIdQueryKey[] = "conferenceId";
inline constexpr char TokenQueryKey[] = "token";
inline constexpr char ExpireQueryKey[] = "expireTime";
inline constexpr char UserQueryKey[] = "user";
inline constexpr char LangQueryKey[] = "lang";
inline constexpr char EnvQueryKey[] = "env";

} // namespace Protocol

#endif // TAMSELPROTOCOL_H
