/*
 * Sends one GET and reports its outcome once, from whichever signal comes first: the headers'
 * arrival or the end of the request.
 */
#include "statusprobe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace StatusProbe {

void ask(QNetworkAccessManager *network, const QUrl &address, QObject *context,
         std::function<void(int status, const QString &found)> then)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    // Tied to the reply itself, so it is freed even when context has gone and nobody takes the
    // answer.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // The head is all it needs: the body is not read, and the request ends once the
    // reply has left its own signal.
    auto answered = [reply, then] {
        if (reply->property("tamsel:answered").toBool())
            return;
        reply->setProperty("tamsel:answered", true);
        // Aborting makes an unfinished reply emit finished, which runs this lambda again; the
        // property set above turns that second call away.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // A 404 without a phrase becomes "HTTP 404", the trailing space trimmed.
        const QString found = status.isValid() ? QStringLiteral("HTTP %1 %2").arg(status.toInt()).arg(phrase).trimmed()
                                               : QStringLiteral("no answer: %1").arg(reply->errorString());
        then(status.isValid() ? status.toInt() : -1, found);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, context, answered);
    QObject::connect(reply, &QNetworkReply::finished, context, answered);
}

} // namespace StatusProbe
