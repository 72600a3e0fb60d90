#ifndef BROWSERTAB_H
#define BROWSERTAB_H

#include "pluginbase_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <QWidget>


// One window's page as it lives in an outside browser tab: the address the tab opens,
// with the window's secret in its fragment, and what crosses the tab's socket. The host
// that serves the page and its socket feeds the tab's reports in and sends its calls out.
class PLUGINBASE_EXPORT BrowserTab : public QObject
{
    Q_OBJECT

public:
    // The fragment's key that carries the secret; no server ever sees a fragment.
    static constexpr char SecretKey[] = "tamsel-bridge";
    // The longest message a page's socket may send, in bytes: a report's text of the
    // engine's limit in UTF-16 units, each at most three bytes of UTF-8, and its frame.
    static constexpr qint64 MaxMessageBytes = 3ll * 32 * 1024 * 1024 + 64 * 1024;

    explicit BrowserTab(QWidget *view);

    QWidget *view() const { return m_view; }
    // The address as the view was given it, token included: for the tab, never for a log.
    QUrl address() const { return m_address; }
    // The address the browser opens: the view's, with the secret in its fragment.
    QUrl tabAddress() const;
    // The address without its query or fragment, as a line may name it.
    QString shownAddress() const;
    // Whether secret is this tab's, compared in a time that does not tell how much matched.
    bool hasSecret(QStringView secret) const;
    bool isOpen() const { return !m_secret.isEmpty(); }

    // A new address, and a new secret for it: sockets of the old one are to be closed.
    // otherOrigins are those the portal may move between besides the address's own.
    void open(const QUrl &address, const QStringList &otherOrigins = QStringList());
    // Whether a socket whose browser names this origin may carry the tab's documents: the
    // address's origin or one of the others, as the engine's bridge has it.
    bool servesOrigin(const QString &origin) const;
    // What the host's socket for this tab heard: a document of this origin attached (its
    // first message), a report of that document.
    void attach(const QString &document, const QString &origin);
    void report(const QString &frame);
    // For the tab's documents: a call frame, and a reload as a user's F5.
    void send(const QString &frame);
    void reload();

signals:
    void opened();
    void attached(const QString &document, const QString &origin);
    void reported(const QString &frame);
    void sent(const QString &frame);
    void reloadRequested();

private:
    QPointer<QWidget> m_view;
    QUrl m_address;
    QStringList m_origins;
    QString m_secret;
};

#endif // BROWSERTAB_H
