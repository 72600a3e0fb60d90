// The dev host with --browser none, as a portal author runs it without a display: each
// window is announced at a page of the user's own, and nothing it prints carries a
// window's token or socket secret.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <unistd.h>

namespace {

// The limit holds for one call of waitForLines(), so the students' windows get the full time again
// after the teacher's.
constexpr int StartMsecs = 90000;
// Qt reports the owner's rights and the current user's as separate flags. For a file of one's own
// both are set, so a comparison for equality needs all four; any right for the group or others
// makes it fail.
const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// A file that cannot be opened gives empty contents, which forwardedTo() turns into an address
// that is not valid.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The address an opener page sends its tab to.
QUrl forwardedTo(const QByteArray &page)
{
    static const QRegularExpression script(QStringLiteral("<script>location\\.replace\\(([^<]*)\\[0\\]\\);</script>"));
    const QRegularExpressionMatch match = script.match(QString::fromUtf8(page));
    return QUrl(QJsonDocument::fromJson(match.captured(1).toUtf8()).array().at(0).toString(), QUrl::StrictMode);
}

// What the served origin answers for the address's page, or -1 with no answer.
int servedStatus(const QUrl &address, QByteArray *body)
{
    QNetworkAccessManager network;
    QUrl page = address;
    // The fragment is taken off and the query stays, so the request carries the token but not the
    // window's secret.
    page.setFragment(QString());
    QNetworkReply *reply = network.get(QNetworkRequest(page));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The call blocks until the reply has finished, with or without an error. The body and status
    // are read only after that.
    loop.exec();
    *body = reply->readAll();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    reply->deleteLater();
    return status.isValid() ? status.toInt() : -1;
}

// A process ended at the end of a test, however it went.
struct Ended
{
    // QVERIFY leaves a test by returning, so the process is ended here and not at the end of the
    // test's body. It gets five seconds to go by itself and is killed after that.
    ~Ended()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    QProcess process;
};

} // namespace

class tst_BrowserNone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowsAnnouncedWithoutTheirSecrets();

private:
    // Reads the dev host's output until each name has its line, or the time is up.
    bool waitForLines(const QStringList &names);

    // Members are destroyed in reverse order, so the host declared below has ended before this
    // directory is removed.
    QTemporaryDir m_dir;
    Ended m_host;
    QString m_out;
    QString m_errors;
    // Keeps the address printed for each name, such as "student 1", from one call of
    // waitForLines() to the next.
    QHash<QString, QString> m_pages;
};

void tst_BrowserNone::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(TAMSEL_DEVHOST_PATH)));
}

bool tst_BrowserNone::waitForLines(const QStringList &names)
{
    static const QRegularExpression line(QStringLiteral("^(teacher|student \\d+): (\\S+)$"));
    QDeadlineTimer deadline(StartMsecs);
    auto missing = [&] {
        for (const QString &name : names) {
            if (!m_pages.contains(name))
                return true;
        }
        return false;
    };
    // The loop also ends when the host has stopped, so a failed start does not use up the whole
    // time.
    while (missing() && !deadline.hasExpired() && m_host.process.state() != QProcess::NotRunning) {
        // Waiting a second at most lets the loop look at the error output and the host's state
        // even while no line comes.
        m_host.process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)));
        m_errors += QString::fromUtf8(m_host.process.readAllStandardError());
        // Only complete lines are taken; a half one stays in the process's buffer until its end
        // arrives, so no address is cut short.
        while (m_host.process.canReadLine()) {
            const QString text = QString::fromUtf8(m_host.process.readLine());
            m_out += text;
            const QRegularExpressionMatch match = line.match(text.trimmed());
            if (match.hasMatch())
                m_pages.insert(match.captured(1), match.captured(2));
        }
    }
    return !missing();
}

void tst_BrowserNone::windowsAnnouncedWithoutTheirSecrets()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever the host puts in its runtime or temporary directory lands in the test's own and
    // goes with it.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("TMPDIR"), m_dir.path());
    m_host.process.setProcessEnvironment(environment);
    m_host.process.start(QStringLiteral(TAMSEL_DEVHOST_PATH),
                         {QStringLiteral("--settings"), QStringLiteral(TAMSEL_CLASSROOM_SETTINGS),
                          QStringLiteral("--browser"), QStringLiteral("none"), QStringLiteral("--students"),
                          QStringLiteral("2"), QStringLiteral("--start")});
    // The list holds the windows expected so far; the checks at the end cover just these.
    QStringList names{QStringLiteral("teacher")};
    QVERIFY2(waitForLines(names), qPrintable(m_errors));

    // The students' windows open once the teacher's page has started the lesson: a
    // browser opens the teacher's page as the user would.
    const QString chromium = QStringLiteral(TAMSEL_CHROMIUM);
    // Declared outside the block below, so the browser keeps running through the checks. It ends
    // with this function, ahead of the host.
    Ended browser;
    if (!chromium.isEmpty()) {
        QStringList arguments{QStringLiteral("--headless=new"), QStringLiteral("--no-first-run"),
                              QStringLiteral("--user-data-dir=") + m_dir.filePath(QStringLiteral("chromium")),
                              m_pages.value(QStringLiteral("teacher"))};
        // Chromium does not start as root with its sandbox on, as a container may run it.
        if (geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        browser.process.setStandardOutputFile(QProcess::nullDevice());
        browser.process.setStandardErrorFile(QProcess::nullDevice());
        browser.process.start(chromium, arguments);
        names << QStringLiteral("student 1") << QStringLiteral("student 2");
        // The teacher's line is already kept, so this call waits for the two students only.
        QVERIFY2(waitForLines(names), qPrintable(m_errors));
    } else {
        qWarning("no chromium: the students' windows are left out");
    }

    const QString token = QStringLiteral(TAMSEL_CLASSROOM_TOKEN);
    QVERIFY(!m_out.contains(token));
    QVERIFY(!m_errors.contains(token));
    for (const QString &name : qAsConst(names)) {
        const QUrl printed(m_pages.value(name));
        // The printed line may name only a file: a query could hold the token and a fragment the
        // secret.
        QVERIFY2(printed.isLocalFile() && printed.query().isEmpty() && !printed.hasFragment(), qPrintable(name));
        const QString path = printed.toLocalFile();
        QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("open-")), qPrintable(name));
        QCOMPARE(QFileInfo(path).permissions(), OwnerOnly);

        // The page carries what the line leaves out, and opens a page the served origin has.
        const QUrl target = forwardedTo(contents(path));
        QVERIFY2(target.isValid(), qPrintable(name));
        QCOMPARE(target.scheme(), QStringLiteral("http"));
        QCOMPARE(target.host(), QStringLiteral("127.0.0.1"));
        // The token that must not be printed has to be in the address the file sends the tab to,
        // or the window could not work.
        QCOMPARE(QUrlQuery(target).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
        // This takes all that follows the first "=" of the fragment, and it must be 32 characters
        // long.
        const QString secret = target.fragment().section(QLatin1Char('='), 1);
        QVERIFY2(target.fragment().startsWith(QLatin1String("tamsel-bridge=")) && secret.size() == 32, qPrintable(name));
        QByteArray body;
        QCOMPARE(servedStatus(target, &body), 200);
        QVERIFY2(body.contains("<script src=\"/.tamsel/bridge.js\"></script>"), qPrintable(name));

        for (const QString &output : {m_out, m_errors}) {
            // Case is ignored, so the secret written in capitals would be found too. The "#"
            // looked for next would show a printed fragment, whatever it held.
            QVERIFY2(!output.contains(secret, Qt::CaseInsensitive), qPrintable(name));
            QVERIFY2(!output.contains(QLatin1Char('#')), qPrintable(name));
        }
    }
}

// Network requests need an event loop, hence an application object, but one without a GUI, so the
// test runs where there is no display.
QTEST_GUILESS_MAIN(tst_BrowserNone)
#include "tst_browsernone.moc"
