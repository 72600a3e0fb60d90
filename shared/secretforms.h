#ifndef SECRETFORMS_H
#define SECRETFORMS_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstring>

// Every form in which a window's token can reach a line of text: as it is, inside a JSON
// string, percent-encoded as the address carries it, and as a page's own encoders write
// it (encodeURIComponent, form encoding, escape()), with upper- or lower-case hex. The
// plugin's log, the view's log and the dev host's traffic hide all of them.
namespace SecretForms {

namespace Detail {

// Percent-encoding of the UTF-8 bytes: those in `kept` stay, a space becomes `space`
// when one is given, every other byte %XX.
inline QString percentEncoded(const QByteArray &utf8, const char *kept, char space, bool lower)
{
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    QString text;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (alnum || (byte != 0 && std::strchr(kept, c))) {
            text += QLatin1Char(c);
        } else if (byte == ' ' && space) {
            text += QLatin1Char(space);
        } else {
            text += QLatin1Char('%');
            text += QLatin1Char(digits[byte >> 4]);
            text += QLatin1Char(digits[byte & 0xF]);
        }
    }
    return text;
}

// JavaScript's escape(): its own unreserved set, %XX below 256, %uXXXX above.
inline QString escaped(const QString &secret, bool lower)
{
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    QString text;
    for (const QChar c : secret) {
        const ushort unit = c.unicode();
        const bool alnum = (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z') || (unit >= '0' && unit <= '9');
        if (alnum || (unit < 128 && unit != 0 && std::strchr("@*_+-./", char(unit)))) {
            text += c;
            continue;
        }
        text += QLatin1Char('%');
        if (unit >= 256) {
            text += QLatin1Char('u');
            text += QLatin1Char(digits[unit >> 12]);
            text += QLatin1Char(digits[(unit >> 8) & 0xF]);
        }
        text += QLatin1Char(digits[(unit >> 4) & 0xF]);
        text += QLatin1Char(digits[unit & 0xF]);
    }
    return text;
}

// The secret as a JSON string holds it, without the quotes: Qt's writer and
// JSON.stringify escape the same characters.
inline QString jsonEscaped(const QString &secret)
{
    const QByteArray json = QJsonDocument(QJsonArray{secret}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(2, json.size() - 4));
}

} // namespace Detail

// Each distinct form of the secret, the secret itself first; none for an empty secret.
inline QStringList of(const QString &secret)
{
    QStringList forms;
    if (secret.isEmpty())
        return forms;
    const QByteArray utf8 = secret.toUtf8();
    forms << secret << Detail::jsonEscaped(secret);
    for (const bool lower : {false, true}) {
        // The address (RFC 3986 unreserved), encodeURIComponent, form encoding as
        // URLSearchParams writes it, and encodeURIComponent with "+" for a space.
        forms << Detail::percentEncoded(utf8, "-._~", 0, lower)
              << Detail::percentEncoded(utf8, "-_.!~*'()", 0, lower)
              << Detail::percentEncoded(utf8, "*-._", '+', lower)
              << Detail::percentEncoded(utf8, "-_.!~*'()", '+', lower)
              << Detail::escaped(secret, lower);
    }
    forms.removeDuplicates();
    return forms;
}

// The length of the longest form.
inline int longest(const QStringList &forms)
{
    int length = 0;
    for (const QString &form : forms)
        length = qMax(length, form.size());
    return length;
}

// Finds the forms in one text, earliest first and the longest of those that start at
// the same place; each form's next place is remembered, so a text is read once a form.
class Finder
{
public:
    explicit Finder(const QStringList &forms)
        : m_forms(forms)
        , m_next(forms.size(), -2)
    {
    }

    // Where the next form starts at or after from, and its length; -1 for none. Calls
    // on one text go forward: from never decreases.
    int next(const QString &text, int from, int *length)
    {
        int found = -1;
        for (int i = 0; i < m_forms.size(); ++i) {
            if (m_next[i] != -1 && m_next[i] < from)
                m_next[i] = text.indexOf(m_forms.at(i), from);
            const int at = m_next[i];
            if (at < 0)
                continue;
            if (found < 0 || at < found || (at == found && m_forms.at(i).size() > *length)) {
                found = at;
                *length = m_forms.at(i).size();
            }
        }
        return found;
    }

private:
    QStringList m_forms;
    QVector<int> m_next;
};

// The text with every form shown as mask.
inline QString hidden(const QString &text, const QStringList &forms, QLatin1String mask = QLatin1String("***"))
{
    if (forms.isEmpty())
        return text;
    Finder finder(forms);
    QString result;
    int pos = 0;
    int length = 0;
    for (int match = finder.next(text, 0, &length); match >= 0; match = finder.next(text, pos, &length)) {
        result += QStringView(text).mid(pos, match - pos);
        result += mask;
        pos = match + length;
    }
    if (pos == 0)
        return text;
    result += QStringView(text).mid(pos);
    return result;
}

} // namespace SecretForms

#endif // SECRETFORMS_H
