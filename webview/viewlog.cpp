/*
 * Gathers the forms of every secret added, then hands each line, owner's name included, to
 * HiddenLine with them.
 */
#include "viewlog.h"

#include "hiddenline.h"

Q_LOGGING_CATEGORY(lcWebView, "tamsel.webview")

void ViewLog::addSecret(const QString &secret)
{
    if (secret.isEmpty() || m_secrets.contains(secret))
        return;
    m_secrets.append(secret);
    m_forms += SecretForms::of(secret);
    m_forms.removeDuplicates();
}

QString ViewLog::line(const QString &given) const
{
    static const QString prefix = QStringLiteral("PluginWebView: ");
    QString text = given;
    if (m_owner && !m_owner->objectName().isEmpty() && text.startsWith(prefix))
        text.insert(prefix.size() - 2, QStringLiteral(" (%1)").arg(m_owner->objectName()));
    return HiddenLine::bounded(QString(), text, m_forms, MaxLength);
}
