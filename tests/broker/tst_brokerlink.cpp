// A student whose link to the broker is cut, not closed: its packets are dropped for a while
// and then flow again. The student process runs in a network namespace of its own, joined
// to the broker's over a veth pair, so only its link is cut.
#include "netnamespace.h"
#include "peerprocess.h"
#include "redisserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

namespace {

const QString Lesson = QStringLiteral("link-cut");
// How long the link stays cut: longer than any deadline the transport keeps.
constexpr int CutMsecs = 20000;
// From the cut to the student saying so: the keep-alive's interval and deadline, with room.
constexpr int NoticeMsecs = 15000;
// From the heal to the student reading on: the longest pause between tries, with room.
constexpr int ReturnMsecs = 20000;
constexpr int WaitMsecs = 15000;

class Peer : public PeerProcess
{
public:
    Peer(const QString &program, const QStringList &arguments)
        : PeerProcess(program, arguments)
    {
    }
    bool waitFor(const QString &line, int msecs = WaitMsecs) { return PeerProcess::waitFor(line, msecs); }
    QString items(int seat) const
    {
        const QStringList said = lines(QStringLiteral("items %1 ").arg(seat));
        return said.isEmpty() ? QString() : said.constLast();
    }
    bool saidStartingWith(const QString &prefix) const { return !lines(prefix).isEmpty(); }
};

QStringList lessonArguments(const QString &address, const QString &role, int seat = 0)
{
    // The namespace's link is no loopback: plain redis:// across it needs the option.
    QStringList arguments{QStringLiteral("--broker"), address, QStringLiteral("--allow-plaintext-broker"),
                          QStringLiteral("--lesson"), Lesson, QStringLiteral("--role"), role};
    if (seat > 0)
        arguments << QStringLiteral("--seat") << QString::number(seat);
    return arguments;
}

QString itemsUpTo(int last)
{
    QJsonArray items;
    for (int revision = 1; revision <= last; ++revision)
        items.append(QJsonObject{{QStringLiteral("options"), QJsonArray{QStringLiteral("yes")}},
                                 {QStringLiteral("question"), QStringLiteral("Q%1").arg(revision)},
                                 {QStringLiteral("revision"), revision}});
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

} // namespace

class tst_BrokerLink : public QObject
{
    Q_OBJECT

private slots:
    void cutLinkIsNoticedAndHealed();
};

void tst_BrokerLink::cutLinkIsNoticedAndHealed()
{
    QString why;
    NetNamespace island(&why);
    if (!island.isUp())
        QSKIP(qPrintable(QStringLiteral("cannot make a network namespace here: ") + why));

    RedisServer redis({QStringLiteral("--bind"), QStringLiteral("127.0.0.1 ") + island.outerAddress(),
                       QStringLiteral("--protected-mode"), QStringLiteral("no")});
    QVERIFY2(redis.start(), qPrintable(redis.output()));
    const QString local = redis.address();
    const QString remote = QStringLiteral("redis://%1:%2").arg(island.outerAddress()).arg(redis.port());

    Peer cutOff(QStringLiteral("ip"),
                QStringList{QStringLiteral("netns"), QStringLiteral("exec"), island.name(), QStringLiteral(TAMSEL_BROKER_PEER)}
                    + lessonArguments(remote, QStringLiteral("student"), 1));
    Peer bystander(QStringLiteral(TAMSEL_BROKER_PEER), lessonArguments(local, QStringLiteral("student"), 2));
    QVERIFY2(cutOff.waitFor(QStringLiteral("broker connected")), qPrintable(cutOff.errors()));
    QVERIFY(bystander.waitFor(QStringLiteral("broker connected")));
    Peer teacher(QStringLiteral(TAMSEL_BROKER_PEER), lessonArguments(local, QStringLiteral("teacher")));
    // Healed before the peers go, whatever fails: a socket closed on a cut link would keep
    // the namespace, and its link, alive until the kernel gives up on it.
    const auto healFirst = qScopeGuard([&island] { island.heal(nullptr); });
    QVERIFY(teacher.waitFor(QStringLiteral("ready")));
    teacher.send(QStringLiteral("start"));
    QVERIFY(teacher.waitFor(QStringLiteral("open LESSON")));
    teacher.send(QStringLiteral("publish 2"));
    QTRY_COMPARE_WITH_TIMEOUT(cutOff.items(1), itemsUpTo(2), WaitMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(bystander.items(2), itemsUpTo(2), WaitMsecs);

    // The teacher publishes all through the cut; the student on the good link sees each at once.
    QVERIFY2(island.cut(&why), qPrintable(why));
    QElapsedTimer cut;
    cut.start();
    int published = 2;
    bool noticed = false;
    while (cut.elapsed() < CutMsecs) {
        teacher.send(QStringLiteral("publish 1"));
        ++published;
        QTRY_COMPARE_WITH_TIMEOUT(bystander.items(2), itemsUpTo(published), WaitMsecs);
        QTest::qWait(1000);
        if (!noticed && cut.elapsed() > NoticeMsecs)
            QVERIFY2(cutOff.saidStartingWith(QStringLiteral("broker lost")), "the cut was not noticed in time");
        noticed = cutOff.saidStartingWith(QStringLiteral("broker lost"));
    }
    QVERIFY(noticed);
    QCOMPARE(cutOff.items(1), itemsUpTo(2));
    QVERIFY2(!bystander.saidStartingWith(QStringLiteral("broker lost")), "the other student noticed the cut");

    QVERIFY2(island.heal(&why), qPrintable(why));
    const int connectedBefore = cutOff.lines(QStringLiteral("broker connected")).size();
    QTRY_VERIFY_WITH_TIMEOUT(cutOff.lines(QStringLiteral("broker connected")).size() > connectedBefore, ReturnMsecs);
    QTRY_COMPARE_WITH_TIMEOUT(cutOff.items(1), itemsUpTo(published), WaitMsecs);

    teacher.send(QStringLiteral("end"));
    QVERIFY(cutOff.waitFor(QStringLiteral("closed")));
    QVERIFY(bystander.waitFor(QStringLiteral("closed")));
    // Every item once, in order, and the lesson's page opened once.
    for (Peer *student : {&cutOff, &bystander}) {
        const int seat = student == &cutOff ? 1 : 2;
        QCOMPARE(student->items(seat), itemsUpTo(published));
        QCOMPARE(student->lines(QStringLiteral("items %1 []").arg(seat)).size(), 1);
    }
    QCOMPARE(bystander.lines(QStringLiteral("broker lost")).size(), 0);
}

QTEST_GUILESS_MAIN(tst_BrokerLink)
#include "tst_brokerlink.moc"
