#ifndef REFERRERGUARD_H
#define REFERRERGUARD_H

#include <QWebEngineUrlRequestInterceptor>

// Gives every request of a view to another origin at most the requesting document's
// origin as Referer (strict-origin-when-cross-origin): the portal's address carries
// the window's token, which must not leave the portal's origin.
class ReferrerGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The Referer a request from a document of `from` to `to` may carry; null leaves
    // the engine's own, which is the whole address, to a request of the same origin.
    static QByteArray referrerFor(const QUrl &from, const QUrl &to);
};

#endif // REFERRERGUARD_H
