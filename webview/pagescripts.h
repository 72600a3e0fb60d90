#ifndef PAGESCRIPTS_H
#define PAGESCRIPTS_H

#include <QWebEngineScript>

class QWebEngineScriptCollection;

// The bridge a view brings into every document of its main frame, so that a portal
// needs no file of ours: `tamsel` in the page's world, and the channel client in a
// world of its own.
namespace PageScripts {

constexpr quint32 ChannelWorld = QWebEngineScript::ApplicationWorld;

void install(QWebEngineScriptCollection &scripts);

// The same `tamsel` for a page in a browser tab, which loads this as its first script:
// the page's side, then the socket client in a function of its own.
QString browserSource(const QString &socketAddress);

} // namespace PageScripts

#endif // PAGESCRIPTS_H
