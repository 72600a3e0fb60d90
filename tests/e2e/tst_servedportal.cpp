// The portals the dev host serves: what --serve answers from a portal folder (its two
// pages at the portal addresses, its other files by path, and nothing outside the
// folder), the demo portal's resources by address, and the settings file that points
// the plugin at them.
#include "classroom/portalconfig.h"
#include "classroom/portalfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data. servedFile works on real files and links in a temporary folder and portalConfig on real
// settings files, while portalResource only compares the names it gets back.
class tst_ServedPortal : public QObject
{
    Q_OBJECT

private slots:
    void servedFile_data();
    void servedFile();
    void portalConfig_data();
    void portalConfig();
    void portalResource_data();
    void portalResource();
};

// An empty file means the address must get no answer, and the row's mime is then not compared.
// Several such rows name something that does exist on disk, so the empty answer shows a refusal
// and not just a missing file.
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
    // data is a real folder of the portal here. A%2Fdata still has to count as one code and bring
    // the student page, not be split at the encoded slash and looked up as a path.
    QTest::newRow("join path with an encoded slash in its code") << "tamsel://student/quick-join/A%2Fdata" << "student.html" << html;
    // Relative addresses of the student page: on /quick-join/L1, and on /quick-join/L1/.
    QTest::newRow("a relative file beside the join path")
        << "tamsel://student/quick-join/poll.json" << "poll.json" << QByteArray("application/json");
    QTest::newRow("a relative file below the code")
        << "tamsel://student/quick-join/L1/data/poll.json" << "data/poll.json" << QByteArray("application/json");
    // Below a code, a name with no file behind it gets nothing rather than the student page, so a
    // page that asks for a missing script is not handed HTML.
    QTest::newRow("a relative file that is not there") << "tamsel://student/quick-join/L1/nothing.js" << QString() << QByteArray();
    QTest::newRow("a relative script beside the join path, not there")
        << "tamsel://student/quick-join/nothing.js" << QString() << QByteArray();
    // A dot alone does not make the last segment a file name: L1.2 brings the page, while
    // nothing.js in the same place brings nothing.
    QTest::newRow("a code with a dot") << "tamsel://student/quick-join/L1.2" << "student.html" << html;
    QTest::newRow("the code's slash alone") << "tamsel://student/quick-join/L1/" << "student.html" << html;
    QTest::newRow("dot segments below the code")
        << "tamsel://student/quick-join/L1/%2E%2E/%2E%2E/secret.txt" << QString() << QByteArray();
    QTest::newRow("dot segments in the code's place") << "tamsel://student/quick-join/%2E%2E" << QString() << QByteArray();
    QTest::newRow("a file by its path, from the student's side")
        << "tamsel://student/data/poll.json" << "data/poll.json" << QByteArray("application/json");
    QTest::newRow("a page by its own name") << "tamsel://teacher/student.html" << "student.html" << html;
    // The expected answer is the link's target, data/poll.json, and not the link's own path.
    QTest::newRow("a link to a file of the folder") << "tamsel://teacher/inside.json" << "data/poll.json" << QByteArray("application/json");
    QTest::newRow("a link out of the folder") << "tamsel://teacher/outside.txt" << QString() << QByteArray();
    QTest::newRow("a link to a folder outside") << "tamsel://teacher/away/secret.txt" << QString() << QByteArray();
    // A folder beside the portal's whose name begins with the portal folder's name.
    QTest::newRow("a link into a sibling folder of a longer name")
        << "tamsel://teacher/private.txt" << QString() << QByteArray();
    QTest::newRow("a link to a sibling folder of a longer name")
        << "tamsel://teacher/private/secret.txt" << QString() << QByteArray();
    // From data, two steps up lead to the secret.txt beside the portal folder. servedFile creates
    // that file, so the path has to be refused for the answer to be empty.
    QTest::newRow("dot segments, encoded") << "tamsel://teacher/data/%2E%2E/%2E%2E/secret.txt" << QString() << QByteArray();
    QTest::newRow("a folder") << "tamsel://teacher/data" << QString() << QByteArray();
    QTest::newRow("a file that is not there") << "tamsel://teacher/nothing.js" << QString() << QByteArray();
    // Unlike the teacher page, the student page is not served at its host's root.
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

    // Each row gets a fresh folder, removed with its contents when dir goes out of scope, so no
    // row sees another's files or links.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("portal"));
    // mkpath makes missing parents too, so root itself comes into being with its data folder. The
    // other two folders lie beside the portal, where no request may reach.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/data")) && QDir().mkpath(dir.filePath(QStringLiteral("away")))
            && QDir().mkpath(dir.filePath(QStringLiteral("portal-private"))));
    for (const QString &name : {QStringLiteral("portal/teacher.html"), QStringLiteral("portal/student.html"),
                                QStringLiteral("portal/data/poll.json"), QStringLiteral("portal/poll.json"),
                                QStringLiteral("secret.txt"),
                                QStringLiteral("away/secret.txt"), QStringLiteral("portal-private/secret.txt")}) {
        // Empty files will do, as only paths and MIME types are compared. Opening for writing
        // creates the file, and the destructor closes it at the end of each pass.
        QFile made(dir.filePath(name));
        QVERIFY(made.open(QIODevice::WriteOnly));
    }
    // QFile::link takes the target first and the link's name second. This link stays inside the
    // portal and is followed; the four after it lead out and must bring nothing.
    QVERIFY(QFile::link(root + QStringLiteral("/data/poll.json"), root + QStringLiteral("/inside.json")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("secret.txt")), root + QStringLiteral("/outside.txt")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("away")), root + QStringLiteral("/away")));
    // Resolved, this path begins with the portal folder's own path, since portal-private begins
    // with portal. Comparing only the beginning, without the separator after the root, would let
    // it through.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("portal-private/secret.txt")), root + QStringLiteral("/private.txt")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("portal-private")), root + QStringLiteral("/private")));

    // The temporary folder's path may itself pass through a link, so the root is resolved too; a
    // resolved file path need not begin with an unresolved root. This has to follow mkpath, as
    // canonicalPath is empty for a folder that does not exist.
    const QString canonical = QDir(root).canonicalPath();
    const QString found = PortalFiles::servedFileFor(QUrl(url), canonical);
    QCOMPARE(found, file.isEmpty() ? QString() : canonical + QLatin1Char('/') + file);
    if (!file.isEmpty())
        QCOMPARE(PortalFiles::mimeType(found), mime);
}

// written holds the four values read back, joined by spaces: teacher and student from the Pre
// keys, then the same two bases from the Pro keys.
void tst_ServedPortal::portalConfig_data()
{
    QTest::addColumn<QString>("teacher");
    QTest::addColumn<QString>("student");
    QTest::addColumn<QString>("written");

    QTest::newRow("the demo portal")
        << "tamsel://teacher" << "tamsel://student" << "tamsel://teacher tamsel://student tamsel://teacher tamsel://student";
    QTest::newRow("a portal being written, its trailing slash left out")
        << "http://localhost:8080/" << "http://localhost:8080/"
        << "http://localhost:8080 http://localhost:8080 http://localhost:8080 http://localhost:8080";
    // In an INI file an unquoted comma separates list items, and QSettings would read back a
    // string list, whose toString is empty when it has two items. The base has to come back as one
    // string.
    QTest::newRow("a base that holds a comma")
        << "https://t.example/a,b" << "https://s.example"
        << "https://t.example/a,b https://s.example https://t.example/a,b https://s.example";
}

// Each dev host writes its own file and names it in the variable the plugin's init reads.
void tst_ServedPortal::portalConfig()
{
    QFETCH(QString, teacher);
    QFETCH(QString, student);
    QFETCH(QString, written);

    PortalConfig first;
    PortalConfig second;
    QString problem;
    // second is installed ahead of first and with other bases, so the variable already names
    // another file when first is installed. The checks below then show that the latest install
    // sets it.
    QVERIFY2(second.install(PortalBases{QStringLiteral("https://other.example"), QStringLiteral("https://other.example")}, &problem),
             qPrintable(problem));
    QVERIFY2(first.install(PortalBases{teacher, student}, &problem), qPrintable(problem));
    QVERIFY(first.path() != second.path());
    QCOMPARE(qEnvironmentVariable(PortalConfig::Variable), first.path());

    QSettings settings(first.path(), QSettings::IniFormat);
    QStringList read;
    for (const char *key : {"TeacherPreUrl", "StudentPreUrl", "TeacherProUrl", "StudentProUrl"})
        read.append(settings.value(QStringLiteral("Tamsel/") + QLatin1String(key)).toString());
    // A missing key reads as an empty string but keeps its place in the join, so it shows up as a
    // difference.
    QCOMPARE(read.join(QLatin1Char(' ')), written);
    // Its folder is the process's own.
    QCOMPARE(QFile(QFileInfo(first.path()).path()).permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void tst_ServedPortal::portalResource_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QByteArray>("mime");

    const QString teacher = QStringLiteral(":/portal/teacher.html");
    const QString student = QStringLiteral(":/portal/student.html");
    const QByteArray html("text/html");
    QTest::newRow("teacher portal") << "tamsel://teacher/" << teacher << html;
    QTest::newRow("teacher portal with its query")
        << "tamsel://teacher?channel=quorvia&token=t" << teacher << html;
    QTest::newRow("join path") << "tamsel://student/quick-join/ABC234?user=%7B%7D" << student << html;
    QTest::newRow("join path with an encoded code") << "tamsel://student/quick-join/A%2FB" << student << html;
    QTest::newRow("join path without a code") << "tamsel://student/quick-join/" << student << html;
    QTest::newRow("shared script from the student portal")
        << "tamsel://student/portal.js" << ":/portal/portal.js" << QByteArray("text/javascript");
    QTest::newRow("lesson module from the teacher portal")
        << "tamsel://teacher/tamsel-lesson.js" << ":/portal/tamsel-lesson.js" << QByteArray("text/javascript");
    QTest::newRow("style sheet from the teacher portal")
        << "tamsel://teacher/portal.css" << ":/portal/portal.css" << QByteArray("text/css");
    QTest::newRow("student portal root") << "tamsel://student/" << QString() << QByteArray();
    QTest::newRow("join path on the teacher portal")
        << "tamsel://teacher/quick-join/ABC234" << QString() << QByteArray();
    // Here a page is reached by its portal address and not by its file name, whereas servedFile's
    // rows do get a page by name from a folder.
    QTest::newRow("page by its file name") << "tamsel://teacher/teacher.html" << QString() << QByteArray();
    QTest::newRow("path out of the portal") << "tamsel://teacher/%2E%2E/portal.qrc" << QString() << QByteArray();
    QTest::newRow("other host") << "tamsel://admin/" << QString() << QByteArray();
    QTest::newRow("other scheme") << "https://teacher/" << QString() << QByteArray();
    // QUrl turns the scheme to lower case as it parses, so the lookup is given tamsel.
    QTest::newRow("scheme in capitals") << "TAMSEL://teacher/" << teacher << html;
}

void tst_ServedPortal::portalResource()
{
    QFETCH(QString, url);
    QFETCH(QString, resource);
    QFETCH(QByteArray, mime);

    const QString found = PortalFiles::resourceFor(QUrl(url));
    QCOMPARE(found, resource);
    if (!resource.isEmpty()) {
        QCOMPARE(PortalFiles::mimeType(found), mime);
        // Checked for scripts and the style sheet too, so that a file merely found in the portal
        // does not count as the student page.
        QCOMPARE(PortalFiles::isStudentPage(found), resource == QLatin1String(":/portal/student.html"));
    }
}

// Makes a QCoreApplication and no GUI, so the test needs no display. The .moc is included below
// because a class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_ServedPortal)
#include "tst_servedportal.moc"
