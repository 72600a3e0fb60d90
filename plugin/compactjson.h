#ifndef COMPACTJSON_H
#define COMPACTJSON_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The one text form of every payload handed to a page or written to the log.
inline QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

#endif // COMPACTJSON_H
