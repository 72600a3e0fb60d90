// The page's own script checks what it sends against the same limits the plugin and the
// view hold: a change one side takes, the other takes too.
#include "tamselprotocol.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class tst_PageScriptLimits : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheProtocol_data();
    void sameAsTheProtocol();
};

namespace {

// The value of `var name = a * b * ...;` in the script, its factors whole numbers; -1 when
// the script has no such line.
qint64 declared(const QString &script, const QString &name)
{
    const QRegularExpression line(QStringLiteral("\\bvar %1 = ([0-9 *]+);").arg(name));
    const QRegularExpressionMatch match = line.match(script);
    if (!match.hasMatch())
        return -1;
    qint64 value = 1;
    for (const QString &factor : match.captured(1).split(QLatin1Char('*')))
        value *= factor.trimmed().toLongLong();
    return value;
}

} // namespace

void tst_PageScriptLimits::sameAsTheProtocol_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("value");

    QTest::newRow("the longest text") << "MaxLength" << qint64(Protocol::MaxPageText);
    QTest::newRow("the deepest nesting") << "MaxDepth" << qint64(Protocol::MaxDepth);
}

void tst_PageScriptLimits::sameAsTheProtocol()
{
    QFETCH(QString, name);
    QFETCH(qint64, value);

    QFile file(QStringLiteral(TAMSEL_PAGE_SCRIPT));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QCOMPARE(declared(QString::fromUtf8(file.readAll()), name), value);
}

QTEST_APPLESS_MAIN(tst_PageScriptLimits)
#include "tst_pagescriptlimits.moc"
