// Seeded random lessons over two to four windows, played against the delivery model:
// adds and changes from the host, pages that reload themselves or report late,
// portals re-opened, pages that write before and after ready, closeWidget, and
// windows deleted inside the plugin's own signals. Every document that reported ready
// must end with its opening call and every item of its window's lesson, once each and
// in order. The fuzz harness plays the same byte strings.
#include "lessonplay.h"

#include <QtTest>

#include <random>

namespace {

void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

// A lesson as LessonPlay reads it: windows opened first, then operations on them.
// Opening and lesson steps are drawn more often than the ones that end a window, so
// that most lessons run long enough to matter.
QByteArray randomLesson(std::mt19937 &random, int windows, int steps)
{
    static const char Weighted[] = "AOHHHHRRRRFFBBBXDKZZZPQSC";
    std::uniform_int_distribution<int> pick(0, int(sizeof(Weighted)) - 2);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray lesson;
    lesson.append('S').append(char(0));
    for (int w = 1; w < windows; ++w)
        lesson.append('C').append(char(w)).append('A').append(char(w));
    for (int i = 0; i < steps; ++i) {
        const int arg = byte(random);
        // Only the windows of this lesson: keep the variant, pick the window.
        lesson.append(Weighted[pick(random)]).append(char((arg & ~3) | (arg % windows)));
    }
    return lesson;
}

} // namespace

class tst_Burst : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyDocumentGetsItsLessonOnce_data();
    void everyDocumentGetsItsLessonOnce();

private:
    QtMessageHandler m_previous = nullptr;
};

void tst_Burst::initTestCase()
{
    // The plugin's lines about refused and ignored deliveries are part of the game.
    m_previous = qInstallMessageHandler(discardMessage);
}

void tst_Burst::cleanupTestCase()
{
    qInstallMessageHandler(m_previous);
}

void tst_Burst::everyDocumentGetsItsLessonOnce_data()
{
    QTest::addColumn<int>("windows");
    QTest::addColumn<int>("firstSeed");

    QTest::newRow("two windows") << 2 << 0;
    QTest::newRow("three windows") << 3 << 1000000;
    QTest::newRow("four windows") << 4 << 2000000;
}

void tst_Burst::everyDocumentGetsItsLessonOnce()
{
    QFETCH(int, windows);
    QFETCH(int, firstSeed);
    // Over the three rows, more than ten thousand lessons.
    constexpr int Lessons = 3400;
    for (int seed = firstSeed; seed < firstSeed + Lessons; ++seed) {
        std::mt19937 random(seed);
        const int steps = 10 + int(random() % 60);
        const QByteArray lesson = randomLesson(random, windows, steps);
        const QString failure = LessonPlay::run(lesson);
        if (!failure.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(failure)));
    }
}

QTEST_MAIN(tst_Burst)
#include "tst_burst.moc"
