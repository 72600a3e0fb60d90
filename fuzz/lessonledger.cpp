/*
 * Models what each window's pages should be told and compares the recorded calls with it. Lesson
 * and closing events change a window's state; a new document joins that window and shares its
 * current item list. A ready report fixes the opening the document should get and lets calls be
 * stored under it, always the window's last document. Judging then walks the documents and returns
 * the first mismatch as text. Window numbers index a fixed array unchecked, so callers must stay
 * within 0 to MaxWindows - 1.
 */
#include "lessonledger.h"

#include "pagemodel.h"
#include "tamselprotocol.h"

#include <QJsonDocument>

namespace {

const QString AddedCall = QLatin1String(Protocol::AddedCall);
const QString ChangedCall = QLatin1String(Protocol::ChangedCall);
const QString RemovedCall = QLatin1String(Protocol::RemovedCall);

QString compact(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // QJsonDocument takes only an object or array at the top, so other values go into a
    // one-element array whose brackets are cut off: ["probe"] has 9 characters, and the 7 from
    // index 1 are "probe" with its quotes.
    const QString wrapped =
        QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    return wrapped.mid(1, wrapped.size() - 2);
}

} // namespace

LessonLedger::Items LessonLedger::itemsOf(const QJsonArray &array)
{
    Items items;
    for (const QJsonValue &item : array)
        items.append(compact(item));
    return items;
}

LessonLedger::LessonLedger(const QString &title) : m_title(title) {}

void LessonLedger::reset(int window, bool teacher)
{
    m_windows[window] = Window();
    m_windows[window].teacher = teacher;
}

void LessonLedger::newDocument(int window)
{
    Window &w = m_windows[window];
    Document document;
    // Shares the list, not a copy: items delivered later to the window also become expected of
    // this document.
    document.lesson = w.lesson;
    document.teacher = w.teacher;
    w.documents.push_back(std::move(document));
}

bool LessonLedger::isTeacher(int window) const
{
    return m_windows[window].teacher;
}

bool LessonLedger::isClosed(int window) const
{
    return m_windows[window].closed;
}

bool LessonLedger::hasDocument(int window) const
{
    return !m_windows[window].documents.empty();
}

void LessonLedger::lessonStarted(int window, const QJsonObject &add)
{
    Window &w = m_windows[window];
    if (w.closed)
        return;
    w.message = add;
    // A new list instead of clearing the old one, because earlier documents still point to that
    // and are judged against it.
    w.lesson = std::make_shared<Items>();
}

void LessonLedger::itemsDelivered(int window, const QJsonArray &items)
{
    Window &w = m_windows[window];
    if (!w.closed)
        w.lesson->append(itemsOf(items));
}

QJsonObject LessonLedger::lastAdd(int window) const
{
    return m_windows[window].message;
}

LessonLedger::Items LessonLedger::lesson(int window) const
{
    return *m_windows[window].lesson;
}

bool LessonLedger::readyReported(int window, const QString &lessonCode, bool carriesCode)
{
    Window &w = m_windows[window];
    if (w.documents.empty() || w.documents.back().reported)
        return false;
    Document &document = w.documents.back();
    // The plugin ignores a teacher report without a lesson code.
    const bool answered = !w.closed && (!w.teacher || carriesCode);
    // A teacher report without a code in an open window leaves this false, so the document may
    // report again. In a closed window the report counts, but no opening is expected.
    document.reported = answered || w.closed;
    document.openingExpected = answered;
    document.opening = w.teacher ? lessonCode : compact(w.message);
    return true;
}

void LessonLedger::closeBegun(int window)
{
    Window &w = m_windows[window];
    // Closing a window that is already closed sets this to false, so a repeated close lets no
    // further removal call through.
    w.closing = !w.closed;
    w.closed = true;
}

void LessonLedger::closeEnded(int window)
{
    m_windows[window].closing = false;
}

void LessonLedger::removalAsked(int window)
{
    m_windows[window].closed = true;
    m_windows[window].removalAsked = true;
}

bool LessonLedger::record(int window, const QString &name, const QString &text, QString *breach)
{
    Window &w = m_windows[window];
    const bool removal = name == RemovedCall;
    if (w.closed && !(removal && w.closing)) {
        *breach = QStringLiteral("%1 to a closed window").arg(name);
        return false;
    }
    if (w.documents.empty()) {
        // A removal call with no document to take it is no breach, just not taken.
        if (!removal)
            *breach = QStringLiteral("%1 to a window that was never given an address").arg(name);
        return false;
    }
    Document &document = w.documents.back();
    // The engine drops calls that reach a document before its ready report.
    if (document.reported)
        document.calls.push_back({name, text});
    return true;
}

QString LessonLedger::judgeDocument(const Window &w, const Document &d, bool current, bool alive,
                                    int index) const
{
    // The document's number is its distance from the start of the vector, so d must be an element
    // of w.documents, not a copy.
    const QString where = QStringLiteral("window %1 document %2: ").arg(index).arg(&d - w.documents.data());
    if (!d.reported || d.calls.empty()) {
        // A document may go before its opening only with its window.
        if (d.openingExpected && alive && !w.closed && current)
            return where + QStringLiteral("reported ready and was given nothing");
        return QString();
    }
    const Call &opening = d.calls.front();
    if (opening.name != AddedCall)
        return where + QStringLiteral("first call %1").arg(opening.name);
    if (d.teacher) {
        const QJsonObject payload = QJsonDocument::fromJson(opening.text.toUtf8()).object();
        if (payload.value(QStringLiteral("data")).toObject() != PageModel::openingSnapshot(d.opening, m_title))
            return where + QStringLiteral("teacher opening ") + opening.text;
    } else if (opening.text != d.opening) {
        return where + QStringLiteral("opening %1, expected %2").arg(opening.text, d.opening);
    }
    Items got;
    for (size_t i = 1; i < d.calls.size(); ++i) {
        const Call &call = d.calls[i];
        // A removal call is accepted only in last place; anywhere earlier it falls through to the
        // check below and is reported.
        if (call.name == RemovedCall && i + 1 == d.calls.size())
            break;
        if (call.name != ChangedCall)
            return where + QStringLiteral("call %1 after the opening").arg(call.name);
        // Items are joined across calls, so how they were batched does not matter: [a] then [b,c]
        // equals [a,b,c].
        got += itemsOf(QJsonDocument::fromJson(call.text.toUtf8()).object().value(QStringLiteral("items")).toArray());
    }
    const bool whole = current && alive && !w.closed;
    const Items &lesson = *d.lesson;
    // The current document of a live, open window must have the whole lesson; others may have
    // stopped early. With lesson [a,b,c], a replaced document passes with [a,b] but not with
    // [a,c]. Having more items than the lesson fails too, as mid then yields just the lesson.
    if (whole ? got != lesson : got != lesson.mid(0, got.size()))
        return where + QStringLiteral("items [%1], lesson [%2]").arg(got.join(QLatin1Char(',')),
                                                                     lesson.join(QLatin1Char(',')));
    return QString();
}

QString LessonLedger::judge(int window, bool alive) const
{
    const Window &w = m_windows[window];
    for (size_t d = 0; d < w.documents.size(); ++d) {
        // Only the last document counts as current; those before it were replaced and may be
        // incomplete.
        const QString breach = judgeDocument(w, w.documents[d], d + 1 == w.documents.size(), alive, window);
        if (!breach.isEmpty())
            return breach;
    }
    return QString();
}

QString LessonLedger::judgeEnd(int window, bool alive) const
{
    const QString breach = judge(window, alive);
    // A breach found in the calls takes precedence over a window that outlived its removal.
    if (breach.isEmpty() && m_windows[window].removalAsked && alive)
        return QStringLiteral("window %1 asked to be removed and outlived the deferred deletes").arg(window);
    return breach;
}
