#ifndef VIEWLOG_H
#define VIEWLOG_H

#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QStringList>

// The view's own diagnostics (dropped and refused page traffic, the page's console),
// in a category of their own so that a host can filter them.
Q_DECLARE_LOGGING_CATEGORY(lcWebView)

// Turns a text into a line the view may write: the window's token never shows, in any
// of the forms the address or a page's own encoders give it, and a line is bounded.
class ViewLog
{
public:
    static constexpr int MaxLength = 16 * 1024;

    // The token of an address the window was given, hidden from then on, beside every
    // token it was given before: a document of an earlier address may still write. Empty
    // adds nothing.
    void addSecret(const QString &secret);

    // The view the lines are about: a line that begins "PluginWebView: " names the
    // view's objectName there, when it has one, so that a host can tell its windows apart.
    void setOwner(QObject *view) { m_owner = view; }

    QString line(const QString &text) const;

private:
    QPointer<QObject> m_owner;
    QStringList m_secrets;
    QStringList m_forms;
};

#endif // VIEWLOG_H
