/*
 * Gathers the outcome and time of a lesson's steps while it runs and turns them into XML on
 * request. stepStarted closes the step under way and opens the next; finished puts a failure on
 * the open step, or on a case of its own, and fixes the total time. Problem rows are copied as the
 * traffic log inserts them, but its last rows are read only when the XML is made, so a log that
 * was passed in must still exist then.
 */
#include "lesson/lessonreport.h"

#include "traffic/trafficlog.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// Three decimals keep the full millisecond: 1234 becomes "1.234".
QString seconds(qint64 msecs)
{
    return QString::number(double(msecs) / 1000.0, 'f', 3);
}

// XML 1.0 has no place for most control characters, which a page's error text may hold.
QString xmlText(QString text)
{
    // Replaced one for one, so the text keeps its length; tab, line feed and carriage return are
    // legal and stay.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar::ReplacementCharacter;
    }
    return text;
}

// A row as --print-traffic writes it, cut where a payload would swamp the report.
QString rowText(const TrafficLog::Entry &entry)
{
    const QString row = TrafficLog::format(entry);
    if (row.size() <= LessonReport::RowLength)
        return row;
    // A row of 2500 characters keeps its first 2000 and ends with "… (500 more characters)".
    return row.left(LessonReport::RowLength) + QStringLiteral("… (%1 more characters)").arg(row.size() - LessonReport::RowLength);
}

// Must be called right after writeStartElement: the writer takes attributes only before the
// element's content. A step that goes wrong counts as a failure, so errors is always 0.
void writeTotals(QXmlStreamWriter &writer, const QString &name, int tests, int failures, int skipped, qint64 msecs)
{
    writer.writeAttribute(QStringLiteral("name"), xmlText(name));
    writer.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    writer.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    writer.writeAttribute(QStringLiteral("time"), seconds(msecs));
}

} // namespace

LessonReport::LessonReport(const QString &suiteName, const QVector<LessonStep> &steps, const TrafficLog *traffic)
    : m_suite(suiteName)
    , m_named(!steps.isEmpty())
    , m_traffic(traffic)
{
    m_whole.start();
    // The cases start as NotRun, so a step the lesson never reaches shows up as skipped without
    // further work.
    for (const LessonStep &step : steps) {
        Case named;
        named.name = step.name;
        m_cases.append(named);
    }
    // Problem rows are kept as they come: the traffic drops its oldest rows.
    if (traffic) {
        // The connection has no receiver object to end it, and the lambda uses this, so the
        // destructor has to disconnect it.
        m_problems = QObject::connect(traffic, &TrafficLog::inserted, [this](int, const TrafficLog::Entry &entry) {
            if (entry.crossing != TrafficLog::Crossing::Problem)
                return;
            // After 205 problems there are 200 rows and a count of 5, which keeps a long lesson's
            // report bounded.
            if (m_problemRows.size() < KeptProblems)
                m_problemRows.append(rowText(entry));
            else
                ++m_moreProblems;
        });
    }
}

LessonReport::~LessonReport()
{
    QObject::disconnect(m_problems);
}

void LessonReport::stepStarted(int number, const QString &action)
{
    // Comes first, while m_current still points at the step that is ending.
    endStep();
    // Steps count from 1, so step 3 is m_cases[2]. A number outside the script's steps gets a case
    // of its own.
    if (m_named && number >= 1 && number <= m_cases.size()) {
        m_current = number - 1;
    } else {
        Case step;
        step.name = QStringLiteral("step %1: %2").arg(number).arg(action);
        m_cases.append(step);
        m_current = m_cases.size() - 1;
    }
    m_step.start();
    m_open = true;
}

void LessonReport::finished(bool ok, const QString &message)
{
    // The failure is set before endStep, which makes a step Passed only if it is still NotRun.
    if (!ok && m_open) {
        m_cases[m_current].outcome = Outcome::Failed;
        m_cases[m_current].failure = message;
    } else if (!ok) {
        // Failed before any step began: the failure still needs a case to show in.
        Case run;
        run.name = QStringLiteral("lesson");
        run.outcome = Outcome::Failed;
        run.failure = message;
        m_cases.append(run);
    }
    endStep();
    // Fixes the total, so XML made later does not count the time since the end.
    m_wholeMsecs = m_whole.elapsed();
}

void LessonReport::endStep()
{
    // With no step open there is nothing to end, as before the first step.
    if (!m_open)
        return;
    Case &step = m_cases[m_current];
    step.msecs = m_step.elapsed();
    if (step.outcome == Outcome::NotRun)
        step.outcome = Outcome::Passed;
    m_open = false;
}

QString LessonReport::output() const
{
    QString text = QStringLiteral("Problem rows:\n");
    for (const QString &row : m_problemRows)
        text += row + QLatin1Char('\n');
    if (m_problemRows.isEmpty())
        text += QStringLiteral("none\n");
    if (m_moreProblems > 0)
        text += QStringLiteral("… and %1 more\n").arg(m_moreProblems);
    // Needs a traffic log; toXml calls this only when there is one.
    const QList<TrafficLog::Entry> &entries = m_traffic->entries();
    // With 100 entries the rows from index 70 on are written; with 12, the bound of 0 keeps all of
    // them.
    const int first = std::max(0, int(entries.size()) - LastRows);
    text += QStringLiteral("\nThe traffic's last %1 rows:\n").arg(entries.size() - first);
    for (int row = first; row < entries.size(); ++row)
        text += rowText(entries.at(row)) + QLatin1Char('\n');
    return text;
}

QByteArray LessonReport::toXml() const
{
    int failures = 0;
    int skipped = 0;
    for (const Case &step : m_cases) {
        failures += step.outcome == Outcome::Failed ? 1 : 0;
        skipped += step.outcome == Outcome::NotRun ? 1 : 0;
    }
    // -1 means the lesson has not finished: the report then shows the time so far.
    const qint64 whole = m_wholeMsecs >= 0 ? m_wholeMsecs : m_whole.elapsed();
    const QString out = m_traffic ? xmlText(output()) : QString();
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("testsuites"));
    writeTotals(writer, m_suite, m_cases.size(), failures, skipped, whole);
    writer.writeStartElement(QStringLiteral("testsuite"));
    // There is just one suite, so its totals equal those of the root.
    writeTotals(writer, m_suite, m_cases.size(), failures, skipped, whole);
    for (const Case &step : m_cases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), xmlText(m_suite));
        writer.writeAttribute(QStringLiteral("name"), xmlText(step.name));
        writer.writeAttribute(QStringLiteral("time"), seconds(step.msecs));
        if (step.outcome == Outcome::Failed) {
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("message"), xmlText(step.failure));
            writer.writeCharacters(xmlText(step.failure));
            writer.writeEndElement();
            // Readers that show a case's own output only show it here.
            if (!out.isEmpty())
                writer.writeTextElement(QStringLiteral("system-out"), out);
        } else if (step.outcome == Outcome::NotRun) {
            // An empty element still takes the attribute that follows and needs no
            // writeEndElement; the one below closes the testcase.
            writer.writeEmptyElement(QStringLiteral("skipped"));
            writer.writeAttribute(QStringLiteral("message"), QStringLiteral("not run: a step before it failed"));
        }
        writer.writeEndElement();
    }
    if (!out.isEmpty())
        writer.writeTextElement(QStringLiteral("system-out"), out);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

bool LessonReport::write(const QString &path, QString *error) const
{
    QSaveFile file(path);
    // Stops at the first call that fails. Without a commit the QSaveFile drops what was written,
    // and a former report at this path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(toXml()) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
