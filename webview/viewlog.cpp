/*
 * Names the owning view in a log line, then has the secret's forms hidden and the length bounded.
 */
#include "viewlog.h"

#include "hiddenline.h"

Q_LOGGING_CATEGORY(lcWebView, "tamsel.webview")

void ViewLog::setSecret(const QString &secret)
{
    m_forms = SecretForms::of(secret);
}

QString ViewLog::line(const QString &given) const
{
    static const QString prefix = QStringLiteral("PluginWebView: ");
    QString text = given;
    // Inserts before the prefix's colon, giving "PluginWebView (name): ".
    if (m_owner && !m_owner->objectName().isEmpty() && text.startsWith(prefix))
        text.insert(prefix.size() - 2, QStringLiteral(" (%1)").arg(m_owner->objectName()));
    return HiddenLine::bounded(QString(), text, m_forms, MaxLength);
}
