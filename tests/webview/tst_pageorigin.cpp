// The origin rule by which the web engine view tells the portal's documents from others.
#include "pageorigin.h"

#include <QUrl>
#include <QtTest>

// Each test slot has a _data twin that fills a table, and Qt Test runs the slot once per row.
class tst_PageOrigin : public QObject
{
    Q_OBJECT

private slots:
    void origin_data();
    void origin();
    void sameOrigin_data();
    void sameOrigin();
};

void tst_PageOrigin::origin_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("origin");

    // An origin is scheme, host and port; path and query drop out, and a port the address omits is
    // filled in, here 443.
    QTest::newRow("https with the default port") << "https://teacher.tamsel.example/a?b=c" << "https://teacher.tamsel.example:443";
    QTest::newRow("http with the default port") << "http://127.0.0.1/portal" << "http://127.0.0.1:80";
    QTest::newRow("explicit port") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8080";
    QTest::newRow("host and scheme in capitals") << "HTTPS://Teacher.Tamsel.Example/" << "https://teacher.tamsel.example:443";
    QTest::newRow("user info is no part of it") << "https://user:pw@teacher.tamsel.example/" << "https://teacher.tamsel.example:443";
    QTest::newRow("international host in its ASCII form") << "https://b\u00fccher.example/" << "https://xn--bcher-kva.example:443";
    // The brackets go, since QUrl::host() returns an IPv6 host without them; the port is what
    // follows the last colon.
    QTest::newRow("IPv6 loopback") << "http://[::1]:9000/" << "http://::1:9000";
    // No default port is known for this scheme, so -1 stands in its place.
    QTest::newRow("custom scheme with a host") << "tamsel://portal/page" << "tamsel://portal:-1";
    // No host or port here: the scheme alone is the origin, so any two local files share one.
    QTest::newRow("local file") << "file:///srv/portal/index.html" << "file:";
    QTest::newRow("resource") << "qrc:/portal/index.html" << "qrc:";
    // From this row on there is no origin. QCOMPARE takes a null and an empty QString as equal, so
    // either result passes.
    QTest::newRow("data address") << "data:text/html,<p>x</p>" << QString();
    QTest::newRow("blank page") << "about:blank" << QString();
    QTest::newRow("relative address") << "/quick-join/L1?channel=quorvia" << QString();
    QTest::newRow("empty address") << QString() << QString();
    QTest::newRow("invalid address") << "http://exa mple.com:99999/" << QString();
}

void tst_PageOrigin::origin()
{
    QFETCH(QString, address);
    QFETCH(QString, origin);

    QCOMPARE(pageOrigin(QUrl(address)), origin);
}

void tst_PageOrigin::sameOrigin_data()
{
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("same");

    QTest::newRow("other path and query") << "https://t.example/a?x=1" << "https://t.example/b#c" << true;
    QTest::newRow("default port written out") << "https://t.example/" << "https://t.example:443/" << true;
    QTest::newRow("other port") << "http://127.0.0.1:8000/" << "http://127.0.0.1:8001/" << false;
    QTest::newRow("other scheme") << "https://t.example/" << "http://t.example/" << false;
    QTest::newRow("subdomain") << "https://t.example/" << "https://evil.t.example/" << false;
    // Comparing the addresses by their beginning would let this host through; the host has to
    // match whole.
    QTest::newRow("host as a prefix") << "https://t.example/" << "https://t.example.evil/" << false;
    QTest::newRow("two local files") << "file:///srv/a.html" << "file:///srv/b.html" << true;
    // Identical addresses, yet not the same origin: two addresses without one must not match each
    // other.
    QTest::newRow("same data address") << "data:text/html,x" << "data:text/html,x" << false;
    QTest::newRow("both empty") << QString() << QString() << false;
    QTest::newRow("blank page after the portal") << "https://t.example/" << "about:blank" << false;
}

void tst_PageOrigin::sameOrigin()
{
    QFETCH(QString, portal);
    QFETCH(QString, page);
    QFETCH(bool, same);

    // The page is passed first and the portal second, the other way round from the columns.
    QCOMPARE(isSameOrigin(QUrl(page), QUrl(portal)), same);
}

QTEST_APPLESS_MAIN(tst_PageOrigin)
#include "tst_pageorigin.moc"
