#ifndef HOSTMESSAGE_H
#define HOSTMESSAGE_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A message the host delivers to a window, read as the contract reads it: an add
// message ("type" "add" or no "type") carries a snapshot whose lesson code is at
// data -> data -> lessonCode; a change message carries its items at data -> items.
class HostMessage
{
public:
    enum class Kind {
        Add,
        Change,
        Other, // another "type": shown to the view, then left alone
        Empty, // neither "type" nor "data", as a failed parse leaves it: ignored
    };

    explicit HostMessage(const QJsonObject &message);

    Kind kind() const { return m_kind; }
    // A change message whose data -> items is an array.
    bool hasItems() const { return m_hasItems; }
    const QJsonArray &items() const { return m_items; }
    // The client's own envelope and nothing else: {"type":"change","data":{"items":[...]}}.
    bool itemsOnly() const { return m_itemsOnly; }
    bool hasLessonCode() const { return m_hasLessonCode; }
    const QString &lessonCode() const { return m_lessonCode; }

private:
    Kind m_kind = Kind::Other;
    bool m_hasItems = false;
    bool m_itemsOnly = false;
    QJsonArray m_items;
    bool m_hasLessonCode = false;
    QString m_lessonCode;
};

#endif // HOSTMESSAGE_H
