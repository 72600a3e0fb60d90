#ifndef LESSONLEDGER_H
#define LESSONLEDGER_H

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

// What the delivery model expects of each window of a played lesson, and the judge of
// the calls its pages get: every document that reported ready is given its opening
// call and then every item of its window's lesson once, in order, and nothing of
// another window's; a closed window takes nothing more. A breach is returned as its
// description, an empty string when there is none.
class LessonLedger
{
public:
    static constexpr int MaxWindows = 4;
    using Items = QStringList; // each item as compact JSON text

    static Items itemsOf(const QJsonArray &array);

    explicit LessonLedger(const QString &title);

    // The window shows a new widget: all it knew of the last one is gone.
    void reset(int window, bool teacher);
    void newDocument(int window);

    bool isTeacher(int window) const;
    bool isClosed(int window) const;
    bool hasDocument(int window) const;

    // An add starts the lesson over; the documents of the old one keep theirs.
    void lessonStarted(int window, const QJsonObject &add);
    void itemsDelivered(int window, const QJsonArray &items);
    QJsonObject lastAdd(int window) const;
    Items lesson(int window) const;

    // False when the window has no document waiting to report.
    bool readyReported(int window, const QString &lessonCode, bool carriesCode);

    // Between the two the window's removal call may come.
    void closeBegun(int window);
    void closeEnded(int window);
    void removalAsked(int window);

    // False when no document took the call.
    bool record(int window, const QString &name, const QString &text, QString *breach);

    QString judge(int window, bool alive) const;
    // At the end of the lesson, when the deferred deletes have run.
    QString judgeEnd(int window, bool alive) const;

private:
    struct Call
    {
        QString name;
        QString text;
    };

    // One document of the portal in a window: from an address, or from the page
    // reloading itself, until the next one.
    struct Document
    {
        std::shared_ptr<const Items> lesson; // the lesson the window had while it showed
        bool reported = false;
        bool openingExpected = false;
        QString opening; // student: the opening text; teacher: the lesson code reported
        bool teacher = false;
        std::vector<Call> calls; // those made after it reported ready
    };

    struct Window
    {
        bool teacher = false;
        bool closing = false;
        bool closed = false;
        bool removalAsked = false;
        QJsonObject message; // the last add delivered
        std::shared_ptr<Items> lesson = std::make_shared<Items>();
        std::vector<Document> documents;
    };

    QString judgeDocument(const Window &w, const Document &d, bool current, bool alive, int index) const;

    QString m_title;
    std::array<Window, MaxWindows> m_windows;
};

#endif // LESSONLEDGER_H
