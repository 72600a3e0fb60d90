// The page's own script, and the portal kit's module, check what a page sends against
// the same limits the plugin and the view hold: a change one side takes, the other takes too.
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

// The value of `var name = a * b * ...;` in the page script, or of `name: a * b * ...,` in
// the kit's module, its factors whole numbers; -1 when the file has no such line.
qint64 declared(const QString &script, const QString &name)
{
    const QRegularExpression line(QStringLiteral("(?:\\bvar %1 =|^\\s*%1:) ([0-9 *]+)[;,]")
                                      .arg(name), QRegularExpression::MultilineOption);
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
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("value");

    const QString page = QStringLiteral(TAMSEL_PAGE_SCRIPT);
    const QString kit = QStringLiteral(TAMSEL_KIT_MODULE);
    QTest::newRow("the longest text") << page << "MaxLength" << qint64(Protocol::MaxPageText);
    QTest::newRow("the deepest nesting") << page << "MaxDepth" << qint64(Protocol::MaxDepth);
    QTest::newRow("the kit's longest text") << kit << "textLength" << qint64(Protocol::MaxPageText);
    QTest::newRow("the kit's deepest nesting") << kit << "depth" << qint64(Protocol::MaxDepth);
}

void tst_PageScriptLimits::sameAsTheProtocol()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(qint64, value);

    QFile script(file);
    QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(file));
    QCOMPARE(declared(QString::fromUtf8(script.readAll()), name), value);
}

QTEST_APPLESS_MAIN(tst_PageScriptLimits)
#include "tst_pagescriptlimits.moc"
