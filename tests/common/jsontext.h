#ifndef JSONTEXT_H
#define JSONTEXT_H

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Compact JSON text, so that QCOMPARE shows a whole payload at once.
inline QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QString jsonText(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

inline QJsonObject jsonObject(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline QJsonArray jsonArray(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// A value nested depth levels deep, the outermost object counted as one.
inline QJsonObject nestedJson(int depth)
{
    QJsonObject value{{QStringLiteral("leaf"), true}};
    for (int level = 1; level < depth; ++level)
        value = QJsonObject{{QStringLiteral("v"), value}};
    return value;
}

#endif // JSONTEXT_H
