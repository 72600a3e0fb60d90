// Lesson scripts as the dev host reads them: every action with its time limit, the
// names of windows, pictures beside the script, and the lessons that ship with it.
#include "lesson/lessonscript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class tst_LessonScript : public QObject
{
    Q_OBJECT

private slots:
    void script_data();
    void script();
    void scriptWindowNames_data();
    void scriptWindowNames();
    void scriptPicturesBesideTheScript();
    void shippedLessons_data();
    void shippedLessons();
};

void tst_LessonScript::script_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("result");

    QTest::newRow("every action")
        << QByteArray(R"({"steps":[{"do":"start","timeout":500},{"do":"join"},{"do":"rejoin","student":1},)"
                      R"({"do":"publish","question":"Q","options":["a","b"]},{"do":"waitForStudents"},)"
                      R"({"do":"answer","student":2,"option":0},{"do":"wait","ms":10},{"do":"screenshot"},)"
                      R"({"do":"end"}]})")
        << QStringLiteral("start/500 join/15000 rejoin/15000 publish/15000 waitForStudents/15000 "
                          "answer/15000 wait/15000 screenshot/15000 end/15000");
    QTest::newRow("no steps") << QByteArray(R"({"steps":[]})") << QString();
    QTest::newRow("a picture to a file of its own, a payload opened")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":"shots/a.png"},{"do":"inspect","call":"recvData"},)"
                      R"({"do":"inspect","window":"student 1","call":"recvData","timeout":300}]})")
        << QStringLiteral("screenshot/15000 inspect/15000 inspect/300");
    QTest::newRow("steps for a portal's CI")
        << QByteArray(R"({"steps":[{"do":"waitForReady","window":"teacher"},{"do":"settle"},{"do":"settle","ms":0},)"
                      R"({"do":"settle","ms":2000,"timeout":9000}]})")
        << QStringLiteral("waitForReady/15000 settle/15000 settle/15000 settle/9000");
    QTest::newRow("waitForReady without a window")
        << QByteArray(R"({"steps":[{"do":"waitForReady"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("settle for longer than a minute")
        << QByteArray(R"({"steps":[{"do":"settle","ms":60001}]})")
        << QStringLiteral("error: step 1: \"ms\" must be a whole number up to 60000");
    QTest::newRow("screenshot to an empty file name")
        << QByteArray(R"({"steps":[{"do":"screenshot","file":" "}]})")
        << QStringLiteral("error: step 1: \"file\" must be a non-empty path");
    QTest::newRow("inspect without a call")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"teacher"}]})")
        << QStringLiteral("error: step 1: \"call\" must be a non-empty string");
    QTest::newRow("inspect of a window that is no window")
        << QByteArray(R"({"steps":[{"do":"inspect","window":"students","call":"recvData"}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    const QString chaosProblem =
        QStringLiteral("error: step 1: a chaos step has a \"seed\" from 0 to 4294967295, or \"off\": true");
    QTest::newRow("network and chaos switched")
        << QByteArray(R"({"steps":[{"do":"network","window":"student 1","delay":200,"jitter":50,"reorderWindow":3},)"
                      R"({"do":"network","delay":0},{"do":"chaos","seed":7},{"do":"chaos","seed":4294967295},)"
                      R"({"do":"chaos","off":true}]})")
        << QStringLiteral("network/15000 network/15000 chaos/15000 chaos/15000 chaos/15000");
    QTest::newRow("network step that sets nothing")
        << QByteArray(R"({"steps":[{"do":"network","window":"teacher"}]})")
        << QStringLiteral("error: step 1: a network step sets \"delay\", \"jitter\" or \"reorderWindow\"");
    QTest::newRow("network delay beyond a minute")
        << QByteArray(R"({"steps":[{"do":"network","delay":60001}]})")
        << QStringLiteral("error: step 1: \"delay\" must be a whole number from 0 to 60000");
    QTest::newRow("reorder window given as text")
        << QByteArray(R"({"steps":[{"do":"network","reorderWindow":"3"}]})")
        << QStringLiteral("error: step 1: \"reorderWindow\" must be a whole number from 0 to 64");
    QTest::newRow("network for a window that is no window")
        << QByteArray(R"({"steps":[{"do":"network","window":"bob","delay":1}]})")
        << QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("chaos without a seed")
        << QByteArray(R"({"steps":[{"do":"chaos"}]})")
        << chaosProblem;
    QTest::newRow("chaos with a seed and off")
        << QByteArray(R"({"steps":[{"do":"chaos","seed":7,"off":true}]})")
        << chaosProblem;
    QTest::newRow("chaos off given as false")
        << QByteArray(R"({"steps":[{"do":"chaos","off":false}]})")
        << chaosProblem;
    QTest::newRow("chaos with a negative seed")
        << QByteArray(R"({"steps":[{"do":"chaos","seed":-1}]})")
        << chaosProblem;
    QTest::newRow("not an object") << QByteArray("[]")
                                   << QStringLiteral("error: not a JSON object: no error occurred");
    QTest::newRow("broken JSON") << QByteArray("{")
                                 << QStringLiteral("error: not a JSON object: unterminated object");
    QTest::newRow("steps missing") << QByteArray("{}") << QStringLiteral("error: \"steps\" must be an array");
    QTest::newRow("step that is no object") << QByteArray(R"({"steps":[{"do":"join"},"start"]})")
                                            << QStringLiteral("error: step 2: not an object");
    QTest::newRow("unknown action") << QByteArray(R"({"steps":[{"do":"Start"}]})")
                                    << QStringLiteral("error: step 1: unknown action \"Start\"");
    QTest::newRow("question left empty")
        << QByteArray(R"({"steps":[{"do":"publish","question":"  ","options":[]}]})")
        << QStringLiteral("error: step 1: \"question\" must be a non-empty string");
    QTest::newRow("option that is no string")
        << QByteArray(R"({"steps":[{"do":"publish","question":"Q","options":["a",2]}]})")
        << QStringLiteral("error: step 1: \"options\" must be an array of strings");
    QTest::newRow("seat number with a fraction")
        << QByteArray(R"({"steps":[{"do":"answer","student":1.5,"option":0}]})")
        << QStringLiteral("error: step 1: \"student\" must be a seat number from 1");
    QTest::newRow("seat number zero") << QByteArray(R"({"steps":[{"do":"rejoin","student":0}]})")
                                      << QStringLiteral("error: step 1: \"student\" must be a seat number from 1");
    QTest::newRow("option given as text")
        << QByteArray(R"({"steps":[{"do":"answer","student":1,"option":"a"}]})")
        << QStringLiteral("error: step 1: \"option\" must be an option's index from 0");
    QTest::newRow("wait too long") << QByteArray(R"({"steps":[{"do":"wait","ms":60001}]})")
                                   << QStringLiteral("error: step 1: \"ms\" must be a whole number up to 60000");
    QTest::newRow("timeout of zero") << QByteArray(R"({"steps":[{"do":"end","timeout":0}]})")
                                     << QStringLiteral("error: step 1: \"timeout\" must be a whole number of milliseconds up to 120000");
}

void tst_LessonScript::script()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, result);

    LessonScript script;
    script.steps.append(LessonStep{QStringLiteral("left over"), QJsonObject(), 1});
    QString error;
    QStringList steps;
    if (script.parse(json, &error)) {
        for (const LessonStep &step : qAsConst(script.steps))
            steps.append(QStringLiteral("%1/%2").arg(step.action).arg(step.timeoutMsecs));
        QCOMPARE(steps.join(QLatin1Char(' ')), result);
    } else {
        QCOMPARE(QStringLiteral("error: ") + error, result);
        QVERIFY(script.steps.isEmpty());
    }
}

void tst_LessonScript::scriptWindowNames_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QString>("result");

    const QString refused = QStringLiteral("error: step 1: \"window\" must be \"teacher\" or \"student N\"");
    QTest::newRow("the teacher") << QByteArray(R"("teacher")") << QStringLiteral("teacher");
    QTest::newRow("a student by name") << QByteArray(R"("student 1")") << QStringLiteral("student 1");
    QTest::newRow("the seat number, as on the command line") << QByteArray(R"("1")") << QStringLiteral("student 1");
    QTest::newRow("the seat number as a number") << QByteArray("12") << QStringLiteral("student 12");
    QTest::newRow("seat 0") << QByteArray(R"("0")") << refused;
    QTest::newRow("a fraction") << QByteArray("1.5") << refused;
    QTest::newRow("a name of no window") << QByteArray(R"("students")") << refused;
    QTest::newRow("two spaces") << QByteArray(R"("student  1")") << refused;
}

// Every step that names a window reads the one spelling, the seat number alone included.
void tst_LessonScript::scriptWindowNames()
{
    QFETCH(QByteArray, window);
    QFETCH(QString, result);

    for (const char *step : {R"({"do":"waitForReady","window":%1})", R"({"do":"eval","js":"1","window":%1})",
                             R"({"do":"network","delay":5,"window":%1})"}) {
        LessonScript script;
        QString error;
        const QByteArray json = "{\"steps\":[" + QByteArray(step).replace("%1", window) + "]}";
        if (script.parse(json, &error))
            QCOMPARE(script.steps.constFirst().args.value(QStringLiteral("window")).toString(), result);
        else
            QCOMPARE(QStringLiteral("error: ") + error, result);
    }
}

void tst_LessonScript::scriptPicturesBesideTheScript()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("lessons/shots.json")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lessons")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"steps":[{"do":"screenshot","file":"../images/a.png"},{"do":"screenshot","file":"/abs/b.png"},)"
               R"({"do":"screenshot"}]})");
    file.close();

    LessonScript script;
    QString error;
    QVERIFY2(script.load(file.fileName(), &error), qPrintable(error));
    QStringList files;
    for (const LessonStep &step : qAsConst(script.steps))
        files.append(step.args.value(QStringLiteral("file")).toString());
    QCOMPARE(files, QStringList({QDir(dir.path()).absoluteFilePath(QStringLiteral("images/a.png")),
                                 QStringLiteral("/abs/b.png"), QString()}));
}

// The lessons that ship with the dev host are read only when someone runs them: a
// broken one shows here first.
void tst_LessonScript::shippedLessons_data()
{
    QTest::addColumn<QString>("path");

    const QDir lessons(QStringLiteral(TAMSEL_LESSONS_DIR));
    const QStringList files = lessons.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QVERIFY(files.contains(QStringLiteral("demo.json")));
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << lessons.filePath(file);
}

void tst_LessonScript::shippedLessons()
{
    QFETCH(QString, path);

    LessonScript script;
    QString error;
    QVERIFY2(script.load(path, &error), qPrintable(error));
    QVERIFY(!script.steps.isEmpty());
}

QTEST_APPLESS_MAIN(tst_LessonScript)
#include "tst_lessonscript.moc"
