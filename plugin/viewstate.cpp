#include "viewstate.h"
#include "tamselprotocol.h"

#include <QObject>
#include <QVariant>

namespace ViewState {

void appendItems(QObject *view, const QJsonArray &items)
{
    QJsonArray merged;
    {
        const QVariant stored = view->property(EventData);
        if (stored.isNull()) {
            view->setProperty(EventData, items);
            return;
        }
        merged = stored.toJsonArray();
    }
    // Drop the stored copy first: the list is then unshared and grows in place,
    // and setProperty has no old value to compare the merged list with.
    view->setProperty(EventData, QVariant());
    for (const QJsonValue &item : items)
        merged.append(item);
    view->setProperty(EventData, merged);
}

void clear(QObject *view, const char *name)
{
    view->setProperty(name, QVariant());
}

QJsonObject snapshot(const QObject *view, const QString &title)
{
    const QString lessonCode = view ? view->property(LessonCode).toString() : QString();
    const QJsonArray items = view ? view->property(EventData).toJsonArray() : QJsonArray();
    return QJsonObject{
        {QStringLiteral("data"), QJsonObject{{QLatin1String(Protocol::LessonCodeKey), lessonCode}}},
        {QStringLiteral("title"), title},
        {QStringLiteral("items"), items},
    };
}

} // namespace ViewState
