#ifndef CHANGETEXT_H
#define CHANGETEXT_H

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QVector>

// The compact text of a change's items, written once however many windows the client
// hands the same message to: a class on one machine gets each change once a window. A
// window given the same message again has it written again, as any other delivery. The
// text is kept only until the event loop runs again, so a large change is not held on.
class ChangeText : public QObject
{
    Q_OBJECT

public:
    struct Text
    {
        QByteArray utf8;
        qint64 characters = 0; // UTF-16 code units, as a page counts them
        bool whole = true;     // false: writing stopped once past the most asked for
    };

    explicit ChangeText(QObject *parent = nullptr) : QObject(parent) {}

    // whole: the whole text is needed (a log line counts it all); otherwise writing may
    // stop once it is past mostCharacters. A copy, which shares the text: what a page call
    // sets off may deliver another message meanwhile.
    Text of(const QObject *window, const QJsonArray &items, qint64 mostCharacters, bool whole);

private:
    void forget();

    QJsonArray m_items;
    Text m_text;
    QVector<const QObject *> m_windows; // those the text was written for
    bool m_held = false;
    bool m_forgetting = false;
};

#endif // CHANGETEXT_H
