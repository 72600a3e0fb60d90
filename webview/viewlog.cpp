#include "viewlog.h"

#include "hiddenline.h"

Q_LOGGING_CATEGORY(lcWebView, "tamsel.webview")

void ViewLog::setSecret(const QString &secret)
{
    m_forms = SecretForms::of(secret);
}

QString ViewLog::line(const QString &text) const
{
    return HiddenLine::bounded(QString(), text, m_forms, MaxLength);
}
