#include "hostoptions.h"

#include "hostoptiontable.h"
#include "qtoptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QVector>

namespace {

// Our old spellings that QApplication consumes, with the option that replaced each.
struct Refused
{
    const char *spelling;
    const char *instead;
};
constexpr Refused RefusedOptions[] = {
    {"plugin", "--module"},
};

// The seats a --delay and its kind may name: a student window of this room.
bool checkSeats(const HostOptions &options, QString *message)
{
    const BrokerSettings &broker = options.broker;
    // A replay brings its own students; a networked teacher's students are elsewhere.
    if (!options.replayPath.isEmpty() || (broker.isNetworked() && broker.role == BrokerSettings::Role::Teacher))
        return true;
    const int first = broker.isNetworked() ? broker.seat : 1;
    const int last = first + options.students - 1;
    static const QRegularExpression seatName(QStringLiteral("^student ([0-9]+)$"));
    for (const QString &window : options.network.windows()) {
        const QRegularExpressionMatch match = seatName.match(window);
        const int seat = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (match.hasMatch() && (seat < first || seat > last)) {
            *message = last < first ? QStringLiteral("the rough network names %1, but the room has no students")
                                          .arg(window)
                                    : QStringLiteral("the rough network names %1, but the room has seats %2 to %3")
                                          .arg(window)
                                          .arg(first)
                                          .arg(last);
            return false;
        }
    }
    return true;
}

// The checks between options, once each has been read.
bool checkTogether(const HostOptions &options, QString *message)
{
    if (options.quitAfter && options.scriptPath.isEmpty() && options.replayPath.isEmpty()) {
        *message = QStringLiteral("--quit-after needs a --script or a --replay to wait for");
        return false;
    }
    if (!options.replayPath.isEmpty() && (options.startLesson || !options.scriptPath.isEmpty())) {
        *message = QStringLiteral("--replay plays the recorded lesson alone: leave out --start and --script");
        return false;
    }
    if (!options.replayPath.isEmpty() && options.broker.isNetworked()) {
        *message = QStringLiteral("--replay plays into windows of this process: leave out --broker");
        return false;
    }
    if (!options.reportPath.isEmpty() && options.scriptPath.isEmpty()) {
        *message = QStringLiteral("--report writes a script's steps: give --script too");
        return false;
    }
    return checkSeats(options, message);
}

} // namespace

bool HostOptions::playsDemoPortal() const
{
    const PortalBases demo;
    return serveFolder.isEmpty() && settings.portals.teacher == demo.teacher
           && settings.portals.student == demo.student;
}

QString HostOptions::refusedArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--"))
            break;
        // Qt reads -name and --name alike, the value after a space or after "=".
        QString name = argument.section(QLatin1Char('='), 0, 0);
        if (!name.startsWith(QLatin1Char('-')))
            continue;
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        for (const Refused &refused : RefusedOptions) {
            if (name == QLatin1String(refused.spelling)) {
                return QStringLiteral("%1: Qt takes this option for its own plugins; use %2 instead")
                    .arg(argument.section(QLatin1Char('='), 0, 0), QLatin1String(refused.instead));
            }
        }
    }
    return QString();
}

bool HostOptions::parse(const QStringList &arguments, QString *message)
{
    QCommandLineParser parser;
    // As QApplication reads them: -platform is one option, not eight.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QtOptions::addTo(parser);
    parser.setApplicationDescription(QStringLiteral(
        "Plays a classroom client for the Tamsel plugin: one teacher window, student windows, "
        "the messages between them, and every call across the plugin's boundaries."));
    const QCommandLineOption help = parser.addHelpOption();
    QVector<QCommandLineOption> options;
    for (const HostOptionTable::Row &row : HostOptionTable::rows()) {
        const QString name = QLatin1String(row.name);
        options.append(row.valueName ? QCommandLineOption(name, row.help, QLatin1String(row.valueName))
                                     : QCommandLineOption(name, row.help));
        parser.addOption(options.constLast());
    }

    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    if (parser.isSet(help)) {
        helpShown = true;
        *message = parser.helpText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }
    HostOptionTable::Reading reading{parser, *this, message, QString()};
    for (HostOptionTable::Phase phase : HostOptionTable::Phases) {
        for (int i = 0; i < options.size(); ++i) {
            const HostOptionTable::Row &row = HostOptionTable::rows().at(i);
            if (row.phase == phase && !row.read(reading, options.at(i)))
                return false;
        }
    }
    return checkTogether(*this, message);
}
