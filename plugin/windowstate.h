#ifndef WINDOWSTATE_H
#define WINDOWSTATE_H

#include "tamselprotocol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// What the plugin knows about one window beyond the contract's view properties: its
// side, its lesson, and how far the document showing in it has got. It is a child of
// the window, so it lives and dies with it.
//
// The lesson is the last add message (kept as the view property "Message") plus every
// item of every change since, kept here as compact JSON text: each document that reports
// ready is given the opening call and then every item once, in order.
class WindowState : public QObject
{
    Q_OBJECT

public:
    enum class Side { Student, Teacher };
    // Loading: the window's document has not reported ready since it was given its
    // address. Opening: its ready report is being answered. Ready: it takes changes as
    // they come.
    enum class Page { Loading, Opening, Ready };

    // A page text longer than this many characters (UTF-16 code units, as the page
    // counts them) is not handed to a page: the engine's channel cannot carry it whole.
    static constexpr int MaxPageText = Protocol::MaxPageText;

    // The window's state, made on first use.
    static WindowState *of(QObject *window);

    Side side = Side::Student;
    Page page = Page::Loading;
    // After closeWidget, or once the page asked to be removed: no page call, no token
    // request and no address any more.
    bool closed = false;
    // Counts the addresses given to the window, so that a handler can tell whether the
    // host re-opened the portal while it was emitting.
    quint64 addresses = 0;
    // Every token the window's addresses carried, the last one last, hidden in every log
    // line about the window: a document of an earlier address may still report, and the
    // host may still write an earlier address. They go with the window.
    QStringList tokens;
    void addToken(const QString &token)
    {
        if (!token.isEmpty() && !tokens.contains(token))
            tokens.append(token);
    }
    // A catch-up is being sent: changes that arrive meanwhile join it.
    bool flushing = false;

    bool isTeacher() const { return side == Side::Teacher; }

    // An add message, or the teacher's start: the lesson begins again.
    void startLesson();
    // The items of a change, as the compact text of their array, and its characters.
    void addItems(const QByteArray &arrayText, int characters);
    bool hasItems() const { return !m_items.isEmpty(); }

    // A new document is showing: it has been given nothing yet.
    void documentStarted() { m_sent = 0; }
    bool allSent() const { return m_sent == m_items.size(); }
    void markAllSent() { m_sent = m_items.size(); }
    // The next {"items":[...]} text of the items the document has not been given, at
    // most MaxPageText long unless one change alone is longer; marks them as given.
    QString takeUnsent();

    // Bytes the lesson's item texts take, with their separators.
    int lessonSize() const { return m_items.size(); }

private:
    explicit WindowState(QObject *window);

    QByteArray m_items;       // the items' texts, joined by commas
    QVector<int> m_changeEnds; // where in m_items each change ends
    QVector<int> m_charEnds;   // the same, counted in characters
    int m_sent = 0;           // how much of m_items the document has been given
};

#endif // WINDOWSTATE_H
