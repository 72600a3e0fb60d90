// Each side's portal over http for pages in browser tabs: what it answers, with the
// bridge's script first in every page, and what it refuses.
#include "browser/portalserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Given to listen() and expected back unchanged as the body of the bridge's address.
const QByteArray Script = "/* the bridge */";

// What get() keeps of a reply. A status of 0 means that no HTTP answer came, which no row expects.
struct Answer
{
    int status = 0;
    QByteArray body;
    QByteArray cacheControl;
    QByteArray type;
};

} // namespace

// Runs one PortalServer, started in initTestCase() over a temporary folder, and asks it for paths
// through get(). The tests share that server and its files, so a changed file name or content
// affects several of them. Only putsTheBridgeFirst() does without it, calling the static
// withBridge() on literal pages.
class tst_PortalServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void putsTheBridgeFirst_data();
    void putsTheBridgeFirst();
    void answers_data();
    void answers();
    void announcesTheFilesItServed();

private:
    Answer get(const QString &path, const QByteArray &host = QByteArray());

    QTemporaryDir m_folder;
    QTemporaryDir m_outside;
    QNetworkAccessManager m_network;
    std::unique_ptr<PortalServer> m_server;
};

void tst_PortalServer::initTestCase()
{
    const auto write = [this](const QString &name, const QByteArray &content) {
        QFile file(QDir(m_folder.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("teacher.html"), "<!doctype html><html><head><title>T</title></head><script>1</script></html>");
    write(QStringLiteral("student.html"), "<p>student</p>");
    write(QStringLiteral("app.js"), "let app;");
    QVERIFY(m_outside.isValid());
    // This file lies in a second temporary folder and is reached from the served one only through
    // a symbolic link, which sets up the row for a link out of the folder.
    const QString outside = QDir(m_outside.path()).filePath(QStringLiteral("outside.js"));
    QFile secret(outside);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("not the portal's");
    // Closing flushes the content, so the link leads to a complete file.
    secret.close();
    QVERIFY(QFile::link(outside, QDir(m_folder.path()).filePath(QStringLiteral("outside.js"))));
    // The canonical path has links in the temporary folder's own path resolved;
    // announcesTheFilesItServed() builds its expected paths from the same form.
    m_server = std::make_unique<PortalServer>(QStringLiteral("teacher"), QDir(m_folder.path()).canonicalPath());
    QVERIFY(m_server->listen(Script));
}

Answer tst_PortalServer::get(const QString &path, const QByteArray &host)
{
    QUrl url = m_server->base();
    url.setPath(path);
    QNetworkRequest request(url);
    // The connection still goes to the address in base(); only the header names another host.
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    QNetworkReply *reply = m_network.get(request);
    // wait() runs the event loop, which the request needs to make progress. After five seconds
    // without an end the default Answer, with status 0, goes back.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(5000))
        return {};
    // Everything is copied out of the reply before it is scheduled for deletion. Without an HTTP
    // status the attribute is invalid and toInt() gives 0.
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Cache-Control"), reply->rawHeader("Content-Type")};
    reply->deleteLater();
    return answer;
}

void tst_PortalServer::putsTheBridgeFirst_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("served");
    const QByteArray tag = "<script src=\"/.tamsel/bridge.js\"></script>";

    // The upper-case tag with an attribute shows that the head is found whatever its case, and
    // that the script goes after the whole tag, before the page's first script.
    QTest::newRow("after the head's opening tag")
        << QByteArray("<!DOCTYPE html><html lang=\"en\"><HEAD id=\"h\"><script>x</script>")
        << "<!DOCTYPE html><html lang=\"en\"><HEAD id=\"h\">" + tag + "<script>x</script>";
    QTest::newRow("after the document's, without a head")
        << QByteArray("<!doctype html><html><script>x</script>") << "<!doctype html><html>" + tag + "<script>x</script>";
    // The script has to follow the doctype, since a browser drops to quirks mode when other
    // content comes before it.
    QTest::newRow("after the doctype alone")
        << QByteArray("<!doctype html><meta charset=\"utf-8\"><script>x</script>")
        << "<!doctype html>" + tag + "<meta charset=\"utf-8\"><script>x</script>";
    QTest::newRow("at the start of a fragment") << QByteArray("<p>hi</p>") << tag + "<p>hi</p>";
}

void tst_PortalServer::putsTheBridgeFirst()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, served);
    QCOMPARE(PortalServer::withBridge(page), served);
}

void tst_PortalServer::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("begins");

    // The expected start runs on into the script tag after the head, so it shows both that "/"
    // gives teacher.html and that the bridge was put in.
    QTest::newRow("the teacher's page at the base")
        << QStringLiteral("/") << QByteArray() << 200 << QByteArray("<!doctype html><html><head><script src=");
    QTest::newRow("a file of the folder") << QStringLiteral("/app.js") << QByteArray() << 200 << QByteArray("let app;");
    QTest::newRow("the bridge's script") << QStringLiteral("/.tamsel/bridge.js") << QByteArray() << 200 << Script;
    QTest::newRow("a file that is not there") << QStringLiteral("/missing.js") << QByteArray() << 404 << QByteArray();
    QTest::newRow("a link out of the folder") << QStringLiteral("/outside.js") << QByteArray() << 404 << QByteArray();
    // 421 is HTTP's Misdirected Request. The same path gives 200 under the server's own host, so
    // the header alone makes the difference.
    QTest::newRow("another site's name for this machine")
        << QStringLiteral("/app.js") << QByteArray("rebound.example:80") << 421 << QByteArray();
}

void tst_PortalServer::answers()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    QFETCH(QByteArray, begins);
    const Answer answer = get(path, host);
    QCOMPARE(answer.status, status);
    // The refusal rows give an empty start, which every body matches, so there only the status
    // counts. On failure the body itself is printed.
    QVERIFY2(answer.body.startsWith(begins), answer.body.constData());
    if (status == 200)
        QCOMPARE(answer.cacheControl, QByteArray("no-store"));
}

void tst_PortalServer::announcesTheFilesItServed()
{
    // The spy is new here, so files served to earlier tests are not counted.
    QSignalSpy served(m_server.get(), &PortalServer::served);
    QCOMPARE(get(QStringLiteral("/app.js")).status, 200);
    QTRY_COMPARE(served.count(), 1);
    QCOMPARE(served.at(0).at(0).toString(), QDir(m_folder.path()).canonicalPath() + QStringLiteral("/app.js"));
    // A file that is not there is no file a page shows: the next one served comes next.
    QCOMPARE(get(QStringLiteral("/missing.js")).status, 404);
    QCOMPARE(get(QStringLiteral("/")).status, 200);
    // Had the missing file been announced, it would stand at index 1 in place of teacher.html.
    QTRY_COMPARE(served.count(), 2);
    QCOMPARE(served.at(1).at(0).toString(), QDir(m_folder.path()).canonicalPath() + QStringLiteral("/teacher.html"));
}

QTEST_GUILESS_MAIN(tst_PortalServer)
#include "tst_portalserver.moc"
