#ifndef STATUSPROBE_H
#define STATUSPROBE_H

#include <QString>

#include <functional>

class QNetworkAccessManager;
class QObject;
class QUrl;

// The engine tells no HTTP status: the dev host asks an address again itself and reads
// the status from the answer's head, without its body.
namespace StatusProbe {

// then gets the status (-1 for no answer) and its words, "HTTP 404 Not Found" or "no
// answer: Connection refused"; never after context has gone.
void ask(QNetworkAccessManager *network, const QUrl &address, QObject *context,
         std::function<void(int status, const QString &found)> then);

} // namespace StatusProbe

#endif // STATUSPROBE_H
