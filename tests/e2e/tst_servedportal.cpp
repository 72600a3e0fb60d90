// What --serve answers from a portal folder: its two pages at the portal addresses, its
// other files by path, and nothing outside the folder.
#include "portalfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class tst_ServedPortal : public QObject
{
    Q_OBJECT

private slots:
    void servedFile_data();
    void servedFile();
};

void tst_ServedPortal::servedFile_data()
{
    QTest::addColumn<QString>("url");
    // The file served, from the portal folder; empty for none.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("mime");

    const QByteArray html("text/html");
    QTest::newRow("teacher page at the base") << "tamsel://teacher?token=t" << "teacher.html" << html;
    QTest::newRow("teacher page at the base's slash") << "tamsel://teacher/" << "teacher.html" << html;
    QTest::newRow("student page at every join path") << "tamsel://student/quick-join/K7Q2?user=%7B%7D" << "student.html" << html;
    QTest::newRow("join path without a code") << "tamsel://student/quick-join/" << "student.html" << html;
    QTest::newRow("a file by its path, from the student's side")
        << "tamsel://student/data/poll.json" << "data/poll.json" << QByteArray("application/json");
    QTest::newRow("a page by its own name") << "tamsel://teacher/student.html" << "student.html" << html;
    QTest::newRow("a link to a file of the folder") << "tamsel://teacher/inside.json" << "data/poll.json" << QByteArray("application/json");
    QTest::newRow("a link out of the folder") << "tamsel://teacher/outside.txt" << QString() << QByteArray();
    QTest::newRow("a link to a folder outside") << "tamsel://teacher/away/secret.txt" << QString() << QByteArray();
    // A folder beside the portal's whose name begins with the portal folder's name.
    QTest::newRow("a link into a sibling folder of a longer name")
        << "tamsel://teacher/private.txt" << QString() << QByteArray();
    QTest::newRow("a link to a sibling folder of a longer name")
        << "tamsel://teacher/private/secret.txt" << QString() << QByteArray();
    QTest::newRow("dot segments, encoded") << "tamsel://teacher/data/%2E%2E/%2E%2E/secret.txt" << QString() << QByteArray();
    QTest::newRow("a folder") << "tamsel://teacher/data" << QString() << QByteArray();
    QTest::newRow("a file that is not there") << "tamsel://teacher/nothing.js" << QString() << QByteArray();
    QTest::newRow("student root") << "tamsel://student/" << QString() << QByteArray();
    QTest::newRow("other host") << "tamsel://admin/teacher.html" << QString() << QByteArray();
    QTest::newRow("other scheme") << "https://teacher/" << QString() << QByteArray();
}

// Its pages at the demo portal's addresses, its files by path, and nothing outside it,
// whether through dot segments or links.
void tst_ServedPortal::servedFile()
{
    QFETCH(QString, url);
    QFETCH(QString, file);
    QFETCH(QByteArray, mime);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("portal"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data")) && QDir().mkpath(dir.filePath(QStringLiteral("away")))
            && QDir().mkpath(dir.filePath(QStringLiteral("portal-private"))));
    for (const QString &name : {QStringLiteral("portal/teacher.html"), QStringLiteral("portal/student.html"),
                                QStringLiteral("portal/data/poll.json"), QStringLiteral("secret.txt"),
                                QStringLiteral("away/secret.txt"), QStringLiteral("portal-private/secret.txt")}) {
        QFile made(dir.filePath(name));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(root + QStringLiteral("/data/poll.json"), root + QStringLiteral("/inside.json")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/outside.txt")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("away")), root + QStringLiteral("/away")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("portal-private/secret.txt")), root + QStringLiteral("/private.txt")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("portal-private")), root + QStringLiteral("/private")));

    const QString canonical = QDir(root).canonicalPath();
    const QString found = PortalFiles::servedFileFor(QUrl(url), canonical);
    QCOMPARE(found, file.isEmpty() ? QString() : canonical + QLatin1Char('/') + file);
    if (!file.isEmpty())
        QCOMPARE(PortalFiles::mimeType(found), mime);
}

QTEST_GUILESS_MAIN(tst_ServedPortal)
#include "tst_servedportal.moc"
