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
        bool complete = true;  // false: writing stopped, and utf8 is a head of the text
        bool tooDeep = false;  // it stopped at a value nested deeper than asked
    };

    explicit ChangeText(QObject *parent = nullptr) : QObject(parent) {}

    // Writing stops once past mostCharacters, or at a value nested deeper than mostLevels
    // (the array counted as one). A copy, which shares the text: what a page call sets off
    // may deliver another message meanwhile.
    Text of(const QObject *window, const QJsonArray &items, qint64 mostCharacters, int mostLevels);

private:
    void forget();

    QJsonArray m_items;
    qint64 m_mostCharacters = 0;
    int m_mostLevels = 0;
    Text m_text;
    QVector<const QObject *> m_windows; // those the text was written for
    bool m_held = false;
    bool m_forgetting = false;
};

#endif // CHANGETEXT_H
