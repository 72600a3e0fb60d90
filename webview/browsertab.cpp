/*
 * Holds the address, origins and secret of one browser tab, and relays frames between the host's
 * socket and the bridge as signals. Each open replaces all three before it announces the tab. The
 * secret and origin checks answer from that state, so before the first open both refuse
 * everything.
 */
#include "browsertab.h"

#include "pageorigin.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWidget>

BrowserTab::BrowserTab(QWidget *view)
    : m_view(view)
{
}

QUrl BrowserTab::tabAddress() const
{
    QUrl address = m_address;
    // A fragment of the page's own goes on after the secret, which the page's script
    // takes out of the address bar again.
    const QString own = address.fragment(QUrl::FullyEncoded);
    // With a fragment of "a=1" the result is "tamsel-bridge=", the secret, then "&a=1". The old
    // fragment was read encoded, and tolerant mode keeps its percent sequences from being encoded
    // twice.
    address.setFragment(QLatin1String(SecretKey) + QLatin1Char('=') + m_secret
                            + (own.isEmpty() ? QString() : QLatin1Char('&') + own),
                        QUrl::TolerantMode);
    return address;
}

QString BrowserTab::shownAddress() const
{
    return m_address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

bool BrowserTab::hasSecret(QStringView secret) const
{
    // Without the first test, an empty secret would match a tab that was never opened.
    if (m_secret.isEmpty() || secret.size() != m_secret.size())
        return false;
    // Gathers the differing bits of every unit instead of stopping at the first mismatch.
    ushort difference = 0;
    for (int i = 0; i < secret.size(); ++i)
        difference |= secret[i].unicode() ^ m_secret[i].unicode();
    return difference == 0;
}

void BrowserTab::open(const QUrl &address, const QStringList &otherOrigins)
{
    m_address = address;
    m_origins = QStringList{pageOrigin(address)};
    for (const QString &origin : otherOrigins)
        m_origins.append(pageOrigin(QUrl(origin)));
    // Addresses without an origin gave empty strings, which must not count as an allowed origin.
    m_origins.removeAll(QString());
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_secret.clear();
    // Padding each word to eight digits, as 0x2a to "0000002a", keeps the secret at 32 characters.
    for (quint32 word : words)
        m_secret += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    emit opened();
}

bool BrowserTab::servesOrigin(const QString &origin) const
{
    const QString named = pageOrigin(QUrl(origin));
    return !named.isEmpty() && m_origins.contains(named);
}

void BrowserTab::attach(const QString &document, const QString &origin)
{
    emit attached(document, origin);
}

void BrowserTab::report(const QString &frame)
{
    emit reported(frame);
}

void BrowserTab::send(const QString &frame)
{
    emit sent(frame);
}

void BrowserTab::reload()
{
    emit reloadRequested();
}
