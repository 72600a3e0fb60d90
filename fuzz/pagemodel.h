#ifndef PAGEMODEL_H
#define PAGEMODEL_H

#include "pagerecorder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the plugin must do with an input, worked out from the message shapes alone,
// so that a harness can check the plugin against it.
namespace PageModel {

enum class Handling { Add, Change, None };

// How recvData treats a host message.
Handling handlingOf(const QJsonObject &message);

// The items of a change message; false when it has no item list.
bool changeItems(const QJsonObject &message, QJsonArray *items);

// A lesson code an add message carries at data -> data -> lessonCode.
bool lessonCodeOf(const QJsonObject &message, QString *code);

QString compact(const QJsonObject &object);
QString itemsText(const QJsonArray &items);

// The "data" part of a teacher page's opening payload.
QJsonObject openingSnapshot(const QString &lessonCode, const QString &title);

// What a student page receives when it reports ready.
QList<PageCall> studentReplay(const QJsonObject &message, const QJsonArray &pending);

} // namespace PageModel

#endif // PAGEMODEL_H
