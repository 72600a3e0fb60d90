#include "viewlog.h"

#include <QByteArray>

Q_LOGGING_CATEGORY(lcWebView, "tamsel.webview")

void ViewLog::setSecret(const QString &secret)
{
    m_secret = secret;
    m_encodedSecret = QString::fromLatin1(secret.toUtf8().toPercentEncoding());
}

QString ViewLog::line(const QString &given) const
{
    static const QString prefix = QStringLiteral("PluginWebView: ");
    QString text = given;
    if (m_owner && !m_owner->objectName().isEmpty() && text.startsWith(prefix))
        text.insert(prefix.size() - 2, QStringLiteral(" (%1)").arg(m_owner->objectName()));
    // A little is read beyond the cut, so that a token that begins before it is hidden
    // whole; and a token the read would split is read to its end, since hiding shortens
    // the head and could otherwise leave the token's first characters in the line.
    int end = qMin(text.size(), MaxLength + m_encodedSecret.size());
    for (bool grown = !m_secret.isEmpty(); grown;) {
        grown = false;
        for (const QString *secret : {&m_secret, &m_encodedSecret}) {
            const int from = end < text.size() ? text.lastIndexOf(*secret, end - 1) : -1;
            if (from >= 0 && from + secret->size() > end) {
                end = from + secret->size();
                grown = true;
            }
        }
    }
    QString head = text.left(end);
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
