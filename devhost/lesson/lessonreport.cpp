/*
 * Collects a lesson's steps as timed cases and writes them in the JUnit style of XML. Starting a
 * step closes the one before it, and finished puts a failure on the step still open before closing
 * that. The XML is built from the cases gathered so far.
 */
#include "lesson/lessonreport.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace {

// Gives seconds with three decimals and a point in any locale: 1234 becomes "1.234".
QString seconds(qint64 msecs)
{
    return QString::number(double(msecs) / 1000.0, 'f', 3);
}

// XML 1.0 has no place for most control characters, which a page's error text may hold.
QString xmlText(QString text)
{
    // The stream writer escapes markup such as "<" itself; these characters have no escape, so
    // each is replaced, which keeps the text's length.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            c = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

LessonReport::LessonReport(const QString &suiteName)
    : m_suite(suiteName)
{
    m_whole.start();
}

void LessonReport::stepStarted(int number, const QString &action)
{
    // Comes before the append, since endStep puts its time into the last case.
    endStep();
    Case step;
    step.name = QStringLiteral("step %1: %2").arg(number).arg(action);
    m_cases.append(step);
    m_step.start();
    m_open = true;
}

void LessonReport::finished(bool ok, const QString &message)
{
    if (!ok && m_open) {
        m_cases.last().failed = true;
        m_cases.last().failure = message;
    } else if (!ok) {
        // Failed before any step began: the failure still needs a case to show in.
        Case run;
        run.name = QStringLiteral("lesson");
        run.failed = true;
        run.failure = message;
        m_cases.append(run);
    }
    // Last, because it clears the flag the branches above test; with no step open it does nothing.
    endStep();
}

void LessonReport::endStep()
{
    if (!m_open)
        return;
    m_cases.last().msecs = m_step.elapsed();
    m_open = false;
}

QByteArray LessonReport::toXml() const
{
    // Counted ahead, as the suite's attributes must be written before its cases.
    int failures = 0;
    for (const Case &step : m_cases)
        failures += step.failed ? 1 : 0;
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("testsuites"));
    writer.writeStartElement(QStringLiteral("testsuite"));
    writer.writeAttribute(QStringLiteral("name"), xmlText(m_suite));
    writer.writeAttribute(QStringLiteral("tests"), QString::number(m_cases.size()));
    writer.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    writer.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    // Runs from construction to this call, so it can exceed the sum of the steps.
    writer.writeAttribute(QStringLiteral("time"), seconds(m_whole.elapsed()));
    for (const Case &step : m_cases) {
        writer.writeStartElement(QStringLiteral("testcase"));
        writer.writeAttribute(QStringLiteral("classname"), xmlText(m_suite));
        writer.writeAttribute(QStringLiteral("name"), xmlText(step.name));
        writer.writeAttribute(QStringLiteral("time"), seconds(step.msecs));
        if (step.failed) {
            writer.writeStartElement(QStringLiteral("failure"));
            writer.writeAttribute(QStringLiteral("message"), xmlText(step.failure));
            writer.writeCharacters(xmlText(step.failure));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

bool LessonReport::write(const QString &path, QString *error) const
{
    // Writes to a temporary file that takes the path's place on commit, so a failure leaves an
    // existing report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(toXml()) < 0 || !file.commit()) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
