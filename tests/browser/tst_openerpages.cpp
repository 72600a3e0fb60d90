// The pages a window is opened at: the owner's alone, each sending its tab on to exactly
// the window's address, whatever the address or the name holds.
#include "browser/openerpages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

// Compared for equality, so a bit for the group or for others fails the test. Qt reports the
// current user's access beside the owner's, hence both pairs of flags for a file of mode 0600.
const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
// A folder also needs the execute bit to be entered: mode 0700.
const QFile::Permissions OwnersFolder = OwnerOnly | QFile::ExeOwner | QFile::ExeUser;

QByteArray contents(const QString &path)
{
    // An unreadable file gives the same empty result as an empty one; forwardedTo() then finds no
    // match and the comparison fails.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The address the page's one script sends its tab to; empty when the page has another shape.
QString forwardedTo(const QByteArray &page)
{
    // Anchored at both ends, so nothing may stand before or after the one script. Neither the
    // title nor the argument may hold a raw "<", so an address that closed the script early would
    // not match.
    static const QRegularExpression script(QStringLiteral("^<!doctype html><meta charset=\"utf-8\"><title>[^<]*</title>"
                                                          "<script>location\\.replace\\(([^<]*)\\[0\\]\\);</script>$"));
    const QRegularExpressionMatch match = script.match(QString::fromUtf8(page));
    if (!match.hasMatch())
        return QString();
    return QJsonDocument::fromJson(match.captured(1).toUtf8()).array().at(0).toString();
}

} // namespace

// Writes pages through OpenerPages and reads them back from disk. The data-driven test checks the
// permissions, the title and the forwarding address of a single page; the other follows several
// windows through rewriting and removal.
class tst_OpenerPages : public QObject
{
    Q_OBJECT

private slots:
    void pageForwardsToTheAddress_data();
    void pageForwardsToTheAddress();
    void windowKeepsOnePage();
};

void tst_OpenerPages::pageForwardsToTheAddress_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QUrl>("address");
    QTest::addColumn<QString>("title");

    const QString page = QStringLiteral("http://127.0.0.1:4321/?token=secret-token");
    QTest::newRow("plain address") << QStringLiteral("teacher")
                                   << QUrl(page + QStringLiteral("#tamsel-bridge=0123456789abcdef0123456789abcdef"))
                                   << QStringLiteral("teacher");
    // The query holds quotes and a backslash already percent-encoded, the fragment holds them raw:
    // both have to come through the script's string unchanged.
    QTest::newRow("quotes and backslashes") << QStringLiteral("student 1")
                                            << QUrl(page + QStringLiteral("&q=%22a%5Cb%22#x\"y\\z'"))
                                            << QStringLiteral("student 1");
    QTest::newRow("a fragment that ends the script")
        << QStringLiteral("student 2") << QUrl(page + QStringLiteral("#</script><script>alert(1)</script>"))
        << QStringLiteral("student 2");
    // The name lands in the title as HTML text, so its angle brackets are expected as entities.
    QTest::newRow("markup in the name") << QStringLiteral("<b>teacher</b>") << QUrl(page)
                                        << QStringLiteral("&lt;b&gt;teacher&lt;/b&gt;");
}

void tst_OpenerPages::pageForwardsToTheAddress()
{
    QFETCH(QString, name);
    QFETCH(QUrl, address);
    QFETCH(QString, title);

    OpenerPages pages;
    QString error;
    const QString path = pages.write(name, address, &error);
    QCOMPARE(error, QString());
    QVERIFY(!path.isEmpty());
    QCOMPARE(QFileInfo(path).permissions(), OwnerOnly);
    QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions(), OwnersFolder);
    const QByteArray page = contents(path);
    QVERIFY(page.contains("<title>" + title.toUtf8() + "</title>"));
    // The page is expected to carry the fully encoded form, so the address is encoded the same way
    // before comparing.
    QCOMPARE(forwardedTo(page), address.toString(QUrl::FullyEncoded));
}

void tst_OpenerPages::windowKeepsOnePage()
{
    OpenerPages pages;
    QString error;
    const QUrl first(QStringLiteral("http://127.0.0.1:4321/?token=secret-token#tamsel-bridge=1"));
    const QUrl second(QStringLiteral("http://127.0.0.1:4321/?token=secret-token#tamsel-bridge=2"));
    const QString teacher = pages.write(QStringLiteral("teacher"), first, &error);
    const QString student = pages.write(QStringLiteral("student 1"), first, &error);
    // A window given a new address has a new secret: the old one leaves the disk.
    const QString again = pages.write(QStringLiteral("teacher"), second, &error);
    // One error string serves all three writes, so this covers them together.
    QCOMPARE(error, QString());
    // The path has to change with the rewrite, so a path kept from an earlier write no longer
    // leads to the window's page.
    QVERIFY(again != teacher);
    QVERIFY(!QFile::exists(teacher));
    QCOMPARE(forwardedTo(contents(again)), second.toString(QUrl::FullyEncoded));

    pages.remove(QStringLiteral("teacher"));
    QVERIFY(!QFile::exists(again));
    QVERIFY(QFile::exists(student));
    // Removing a name that has no page must leave the other windows' pages in place.
    pages.remove(QStringLiteral("no such window"));
    QVERIFY(QFile::exists(student));
}

QTEST_GUILESS_MAIN(tst_OpenerPages)
#include "tst_openerpages.moc"
