// A recorded lesson played back into engine-less windows of the dev host's classroom,
// against the real plugin module.
#include "classroom/classroom.h"
#include "fakeportal.h"
#include "classroom/hostsettings.h"
#include "lesson/lessonreplay.h"
#include "classroom/pluginmodule.h"
#include "traffic/trafficlog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The page is expected to get this text unchanged, so the order of its keys matters to the
// comparison at the end.
const QString Add = QStringLiteral(R"({"data":{"data":{"lessonCode":"L1"},"items":[]},"type":"add"})");

// Both deliveries go to student 1, the window whose calls the test reads back.
QByteArray delivery(double time, const QString &payload)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("time"), time},
                                     {QStringLiteral("crossing"), QStringLiteral("host-to-plugin")},
                                     {QStringLiteral("window"), QStringLiteral("student 1")},
                                     {QStringLiteral("call"), QStringLiteral("recvData")},
                                     {QStringLiteral("payload"), payload}})
               .toJson(QJsonDocument::Compact)
           + '\n';
}

} // namespace

class tst_Replay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void endsAfterALongGap_data();
    void endsAfterALongGap();

private:
    // Loaded once for all rows, while the log, the classroom and the portal are made anew for
    // each.
    PluginModule m_module;
    // The classroom and the portal get plain pointers to the log, so it is made before them and
    // must outlive both.
    std::unique_ptr<TrafficLog> m_traffic;
    std::unique_ptr<Classroom> m_classroom;
    std::unique_ptr<FakePortal> m_portal;
};

void tst_Replay::initTestCase()
{
    // When this fails, Qt Test runs none of the test functions, so the others may count on a
    // loaded module.
    QVERIFY2(m_module.load(QStringLiteral(TAMSEL_MODULE_PATH)), qPrintable(m_module.errorString()));
}

void tst_Replay::init()
{
    HostSettings settings;
    settings.token = QStringLiteral("secret-token");
    m_traffic = std::make_unique<TrafficLog>();
    m_classroom = std::make_unique<Classroom>(settings, m_traffic.get());
    QVERIFY(m_classroom->attach(m_module.plugin()));
    m_portal = std::make_unique<FakePortal>(m_classroom.get(), m_traffic.get());
}

void tst_Replay::cleanup()
{
    // The windows go first, while the portal, the classroom and the log still exist. Those three
    // then go in the reverse of the order in which they were made.
    for (QWidget *window : m_classroom->seats()->studentWindows())
        delete window;
    m_portal.reset();
    m_classroom.reset();
    m_traffic.reset();
    // Objects given to deleteLater would otherwise wait for an event loop and could last into the
    // next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_Replay::endsAfterALongGap_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<QString>("note");

    // One more than a signed 32-bit integer holds. Uncut, this gap would take about 36 minutes
    // even at a thousand times the pace, far past the timeout below.
    QTest::newRow("2^31 ms") << 2147483648.0
                             << QStringLiteral(":2: 2147483 s after the delivery before it; played 600 s after it");
    // Beyond a timer's range even at a thousand times the pace.
    QTest::newRow("2^41 ms") << 2199023255552.0
                             << QStringLiteral(":2: 2199023255 s after the delivery before it; played 600 s after it");
}

// A gap longer than ten minutes is cut to ten minutes, with a note: the replay ends.
void tst_Replay::endsAfterALongGap()
{
    QFETCH(double, gap);
    QFETCH(QString, note);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.jsonl"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(delivery(0, Add) + delivery(gap, QStringLiteral(R"({"data":{"items":[1]},"type":"change"})")));
    // Closing writes out what is still buffered before the replay opens the same path.
    file.close();

    LessonReplay replay(m_classroom.get());
    QString problem;
    QVERIFY2(replay.load(path, &problem), qPrintable(problem));
    QCOMPARE(replay.notes(), QStringList{path + note});
    // The spy is connected before the replay starts, so an early end is not missed.
    QSignalSpy finished(&replay, &LessonReplay::finished);
    // At a thousand times the pace the ten minutes left of the gap, 600000 ms, take 600 ms, well
    // within the 5 seconds allowed.
    replay.play(1000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // The add reaches the page as its whole payload, but the change only as its data part:
    // {"data":{"items":[1]},"type":"change"} arrives as {"items":[1]}.
    QCOMPARE(m_portal->calls(m_classroom->seats()->studentWindow(1)),
             QStringList({QStringLiteral("loaded"), QStringLiteral("onSomethingAdded ") + Add,
                          QStringLiteral(R"(onSomethingChanged {"items":[1]})")}));
}

QTEST_MAIN(tst_Replay)
#include "tst_replay.moc"
