// A lesson over rediss://: a teacher's and a student's process meet over a redis-server
// that speaks TLS only on the port they use, with a CA and certificates the test makes with
// openssl. A broker whose certificate cannot be trusted stops the dev host with status 2
// and the reason.
#include "brokerfiles.h"
#include "devhostcheck.h"
#include "peerprocess.h"
#include "redisserver.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Upper limit for each wait on a peer's line and for each run of the dev host, in milliseconds.
constexpr int WaitMsecs = 15000;
const QString Lesson = QStringLiteral("chemistry-9");

// A redis-server with a TLS port beside its plain one (which only the helper's start check
// uses), its certificate signed by the test's CA.
class TlsBroker
{
public:
    // The files are only named here, not read: initTestCase must have made server.pem, server.key
    // and ca.pem before a broker is started. With clientCertificates the server demands a
    // certificate of its clients; without it, redis-server asks for none.
    TlsBroker(const QTemporaryDir &files, bool clientCertificates)
        : m_port(freeLoopbackPort())
        , m_redis({QStringLiteral("--tls-port"), QString::number(m_port),
                   QStringLiteral("--tls-cert-file"), files.filePath(QStringLiteral("server.pem")),
                   QStringLiteral("--tls-key-file"), files.filePath(QStringLiteral("server.key")),
                   QStringLiteral("--tls-ca-cert-file"), files.filePath(QStringLiteral("ca.pem")),
                   QStringLiteral("--tls-auth-clients"), QLatin1String(clientCertificates ? "yes" : "no")})
    {
    }
    // A port of 0 must not get through: redis-server takes --tls-port 0 as TLS switched off and
    // would start without the listener the tests need.
    bool start() { return m_port > 0 && m_redis.start(); }
    // A TLS client compares the host it dialled with the certificate, so this has to stay the
    // loopback address that the server's certificate is made out to.
    QString address() const { return QStringLiteral("rediss://127.0.0.1:%1").arg(m_port); }
    int tlsPort() const { return m_port; }
    int plainPort() const { return m_redis.port(); }
    QString output() { return m_redis.output(); }

private:
    // Must stay declared before m_redis: members are initialised in this order, and m_redis is
    // built from arguments that contain the port.
    int m_port;
    RedisServer m_redis;
};

// Turns pairs such as "brokerCaFile=ca.pem" into an object with the key brokerCaFile and the
// file's full path in the test's folder. Nothing checks that the file exists, which the row with
// missing.pem depends on. An empty list gives {}.
QByteArray settingsJson(const QTemporaryDir &files, const QStringList &keys)
{
    // Each key names a file of the test's.
    QJsonObject settings;
    for (const QString &pair : keys)
        settings.insert(pair.section(QLatin1Char('='), 0, 0), files.filePath(pair.section(QLatin1Char('='), 1)));
    return QJsonDocument(settings).toJson(QJsonDocument::Compact);
}

} // namespace

// The certificates are made once and shared by all rows, while each row starts its own broker,
// since the demand for a client certificate is fixed when the server starts. Qt Test runs
// initTestCase first and skips the tests if it fails.
class tst_BrokerTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lessonOverTls_data();
    void lessonOverTls();
    void refusesAnUntrustedBroker_data();
    void refusesAnUntrustedBroker();
    void refusalsNameTheTlsMixUp_data();
    void refusalsNameTheTlsMixUp();

private:
    bool openssl(const QStringList &arguments);
    // Given to runTool by address, and what a failed openssl step in initTestCase reports.
    QString m_problem;
    // Holds keys, certificates and the settings file, and is removed with the test object, after
    // the brokers that the test functions keep as locals are gone.
    QTemporaryDir m_files;
};

bool tst_BrokerTls::openssl(const QStringList &arguments)
{
    // The folder goes along because the callers name their output relatively, as ca.pem, and the
    // tests later look for it with filePath in this same folder.
    return runTool(QStringLiteral("openssl"), arguments, m_files.path(), &m_problem);
}

// A CA, the broker's certificate and a student's client certificate signed by it, and a
// second CA that signed nothing of the broker's.
void tst_BrokerTls::initTestCase()
{
    QVERIFY(m_files.isValid());
    // Used twice: as the extensions of the server's certificate, and in a refusal row as a file
    // that exists but holds no certificate.
    const QString extensions = m_files.filePath(QStringLiteral("server.ext"));
    QVERIFY(writeLoopbackExtensions(extensions));
    // The CAs come first, since signing needs one. With -x509 openssl writes a self-signed
    // certificate instead of a request, so each CA is its own root. Two days are enough for a run.
    for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("other-ca")})
        QVERIFY2(openssl(opensslNewKey(ca, QStringLiteral("/CN=Tamsel test ") + ca)
                         + QStringList{QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
                                       QStringLiteral("-out"), ca + QStringLiteral(".pem")}),
                 qPrintable(m_problem));
    // Without -x509 these are only signing requests, server.csr and client.csr; the two steps
    // below turn them into certificates.
    for (const QString &name : {QStringLiteral("server"), QStringLiteral("client")})
        QVERIFY2(openssl(opensslNewKey(name, QStringLiteral("/CN=127.0.0.1"))
                         + QStringList{QStringLiteral("-out"), name + QStringLiteral(".csr")}),
                 qPrintable(m_problem));
    QVERIFY2(openssl(opensslSign(QStringLiteral("server")) + QStringList{QStringLiteral("-extfile"), extensions}),
             qPrintable(m_problem));
    QVERIFY2(openssl(opensslSign(QStringLiteral("client"))), qPrintable(m_problem));
}

void tst_BrokerTls::lessonOverTls_data()
{
    QTest::addColumn<bool>("clientCertificates");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("the broker's certificate checked against the CA")
        << false << QStringList{QStringLiteral("brokerCaFile=ca.pem")};
    QTest::newRow("a client certificate shown as well")
        << true << QStringList{QStringLiteral("brokerCaFile=ca.pem"), QStringLiteral("brokerCertFile=client.pem"),
                               QStringLiteral("brokerKeyFile=client.key")};
}

// The teacher publishes, the student's page gets every item, its answer reaches the
// teacher, and the end closes the student's window.
void tst_BrokerTls::lessonOverTls()
{
    QFETCH(bool, clientCertificates);
    QFETCH(QStringList, files);

    TlsBroker broker(m_files, clientCertificates);
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    // Opening for writing empties the file of the row before. It must be closed before the peers
    // start, or they could read settings still held in the buffer.
    QFile settings(m_files.filePath(QStringLiteral("lesson.json")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(settingsJson(m_files, files));
    settings.close();
    // Both peers get the same settings and broker and differ only in their role.
    const auto arguments = [&](const QString &role) {
        return QStringList{QStringLiteral("--settings"), settings.fileName(), QStringLiteral("--broker"), broker.address(),
                           QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"), role};
    };
    PeerProcess student(QStringLiteral(TAMSEL_BROKER_PEER), arguments(QStringLiteral("student")));
    QVERIFY2(student.waitFor(QStringLiteral("ready"), WaitMsecs), qPrintable(student.errors()));
    PeerProcess teacher(QStringLiteral(TAMSEL_BROKER_PEER), arguments(QStringLiteral("teacher")));
    QVERIFY2(teacher.waitFor(QStringLiteral("ready"), WaitMsecs), qPrintable(teacher.errors()));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON"), WaitMsecs));
    teacher.send(QStringLiteral("publish 2"));
    // "publish 2" gives two items with revisions 1 and 2, awaited as one list on seat 1's line.
    // The keys are in alphabetical order because QJsonObject writes them that way.
    QVERIFY2(student.waitFor(QStringLiteral(R"(items 1 [{"options":["yes"],"question":"Q1","revision":1},)"
                                            R"({"options":["yes"],"question":"Q2","revision":2}])"),
                             WaitMsecs),
             qPrintable(student.errors()));
    student.send(QStringLiteral("answer"));
    QVERIFY(teacher.waitFor(QStringLiteral(R"(answer {"items":[{"answer":{"seat":1}}]})"), WaitMsecs));
    teacher.send(QStringLiteral("end"));
    QVERIFY(student.waitFor(QStringLiteral("closed"), WaitMsecs));
}

void tst_BrokerTls::refusesAnUntrustedBroker_data()
{
    // In the message, %1 is the broker's address and %2 the test's folder of files.
    QTest::addColumn<bool>("clientCertificates");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");

    // Shared by two rows: neither other-ca.pem nor the system's CAs contain the test's CA, so the
    // broker's chain ends both times in a self-signed root that is not trusted.
    const QString untrusted = QStringLiteral(
        "tamsel-devhost: cannot reach the broker at %1: the TLS handshake failed: "
        "The root certificate of the certificate chain is self-signed, and untrusted");
    QTest::newRow("a CA that did not sign the broker's certificate")
        << false << QStringList{QStringLiteral("brokerCaFile=other-ca.pem")} << untrusted;
    QTest::newRow("no CA file: the system's CAs do not know the broker") << false << QStringList() << untrusted;
    QTest::newRow("a CA file that cannot be read")
        << false << QStringList{QStringLiteral("brokerCaFile=missing.pem")}
        << QStringLiteral("tamsel-devhost: cannot read the broker's CA file %2/missing.pem: No such file or directory");
    QTest::newRow("a CA file that holds no certificate")
        << false << QStringList{QStringLiteral("brokerCaFile=server.ext")}
        << QStringLiteral("tamsel-devhost: the broker's CA file %2/server.ext holds no PEM certificate");
    // In TLS 1.3 the client finishes its side of the handshake before the server judges the
    // client's certificate. The refusal therefore arrives as an alert on a later read, and the
    // message speaks of a lost broker, not of a failed handshake. The quoted error is OpenSSL's
    // own text.
    QTest::newRow("a broker that wants a client certificate, none shown")
        << true << QStringList{QStringLiteral("brokerCaFile=ca.pem")}
        << QStringLiteral("tamsel-devhost: lost the broker at %1: Error while reading: "
                          "error:0A00045C:SSL routines::tlsv13 alert certificate required");
    QTest::newRow("a client certificate without its key")
        << true << QStringList{QStringLiteral("brokerCaFile=ca.pem"), QStringLiteral("brokerCertFile=client.pem")}
        << QStringLiteral("tamsel-devhost: a client certificate needs both brokerCertFile and brokerKeyFile");
}

// The dev host says why and stops with status 2 before any window opens.
void tst_BrokerTls::refusesAnUntrustedBroker()
{
    QFETCH(bool, clientCertificates);
    QFETCH(QStringList, files);
    QFETCH(QString, message);

    TlsBroker broker(m_files, clientCertificates);
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    const DevHostCheck check = runDevHost(settingsJson(m_files, files),
                                          {QStringLiteral("--broker"), broker.address(), QStringLiteral("--lesson"), Lesson,
                                           QStringLiteral("--role"), QStringLiteral("student"), QStringLiteral("--start")},
                                          QString(), WaitMsecs);
    // Checked first, as the status and texts of a run that was cut off would say nothing.
    QVERIFY(check.finished);
    QCOMPARE(check.status, 2);
    // Two replacements instead of arg(), which fills the lowest marker present: in a row with only
    // %2 it would put the address where the folder belongs. The whole text is compared, so one
    // extra line of errors fails the test.
    QCOMPARE(check.errors, message.replace(QLatin1String("%1"), broker.address()).replace(QLatin1String("%2"), m_files.path()));
    QVERIFY(check.output.isEmpty());
}

void tst_BrokerTls::refusalsNameTheTlsMixUp_data()
{
    // Picks the port that is dialled; each row pairs it with the scheme that belongs to the other
    // port.
    QTest::addColumn<bool>("tlsPort");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("hint");

    // %1 is the port.
    QTest::newRow("redis:// to the TLS port")
        << true << "redis"
        << " (a broker that closes a plain connection at its first command probably speaks TLS on this port: try "
           "rediss://127.0.0.1:%1)";
    QTest::newRow("rediss:// to the plain port")
        << false << "rediss"
        << " (a broker that does not finish the TLS handshake probably speaks plain Redis on this port: try "
           "redis://127.0.0.1:%1)";
}

// The one mix-up every new user makes, named with the address that would work.
void tst_BrokerTls::refusalsNameTheTlsMixUp()
{
    QFETCH(bool, tlsPort);
    QFETCH(QString, scheme);
    QFETCH(QString, hint);

    TlsBroker broker(m_files, false);
    QVERIFY2(broker.start(), qPrintable(broker.output()));
    const int port = tlsPort ? broker.tlsPort() : broker.plainPort();
    const DevHostCheck check = runDevHost(settingsJson(m_files, tlsPort ? QStringList() : QStringList{QStringLiteral("brokerCaFile=ca.pem")}),
                                          {QStringLiteral("--broker"), QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port),
                                           QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"),
                                           QStringLiteral("student"), QStringLiteral("--start")},
                                          QString(), WaitMsecs);
    QVERIFY(check.finished);
    QCOMPARE(check.status, 2);
    QVERIFY2(check.errors.endsWith(hint.arg(port)), qPrintable(check.errors));
}

QTEST_MAIN(tst_BrokerTls)
#include "tst_brokertls.moc"
