#include "viewlog.h"

#include <QByteArray>

Q_LOGGING_CATEGORY(lcWebView, "tamsel.webview")

void ViewLog::setSecret(const QString &secret)
{
    m_secret = secret;
    m_encodedSecret = QString::fromLatin1(secret.toUtf8().toPercentEncoding());
}

QString ViewLog::line(const QString &text) const
{
    // A little is read beyond the cut, so that a token that begins before it is hidden whole.
    QString head = text.left(MaxLength + m_encodedSecret.size());
    int rest = text.size() - head.size();
    if (!m_secret.isEmpty()) {
        head.replace(m_secret, QLatin1String("***"));
        head.replace(m_encodedSecret, QLatin1String("***"));
    }
    if (head.size() > MaxLength) {
        rest += head.size() - MaxLength;
        head.truncate(MaxLength);
    }
    if (rest > 0)
        head += QStringLiteral("\u2026 (%1 more characters)").arg(rest);
    return head;
}
