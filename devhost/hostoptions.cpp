/*
 * Turns the command line into the settings of a run, or into one message saying why it cannot.
 * parse works in layers: the member defaults, then the settings file, then the options, so that a
 * later layer replaces an earlier one. Single values are checked as they are read, and
 * combinations once the fields they compare are final. The first failure returns false and leaves
 * the fields partly filled. refusedArgument stands apart: it looks at the raw argv and has to run
 * before an application object can take options out of it.
 */
#include "hostoptions.h"

#include "qtoptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

namespace {

// Our old spellings that QApplication consumes, with the option that replaced each.
struct Refused
{
    // Without dashes, because refusedArgument strips them before it compares.
    const char *spelling;
    // With its dashes, because it goes into the message as it stands.
    const char *instead;
};
constexpr Refused RefusedOptions[] = {
    {"plugin", "--module"},
};

// An option that is not given counts as success and leaves target alone, so a base from the
// settings file survives. target changes after the check has passed, so a refused base never
// reaches it.
bool readPortal(const QCommandLineParser &parser, const QCommandLineOption &option, QString &target,
                QString *message)
{
    if (!parser.isSet(option))
        return true;
    const QString base = parser.value(option);
    QString problem;
    if (!PortalBases::check(base, &problem)) {
        *message = QStringLiteral("--%1: %2").arg(option.names().constFirst(), problem);
        return false;
    }
    target = base;
    return true;
}

// Both bounds are allowed values. An option that is not given passes with target untouched and
// unchecked, so a number that came from the settings file needs a range check of its own, as parse
// makes for the students.
bool readCount(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high,
               int &target, QString *message)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    // toInt takes the whole text or fails, so "5x", an empty value and a number too large for an
    // int all end here along with those out of range.
    if (!ok || value < low || value > high) {
        *message = QStringLiteral("--%1 takes a number from %2 to %3")
                       .arg(option.names().constFirst())
                       .arg(low)
                       .arg(high);
        return false;
    }
    target = value;
    return true;
}

// The seats a --delay and its kind may name: a student window of this room.
bool checkSeats(const HostOptions &options, QString *message)
{
    const BrokerSettings &broker = options.broker;
    // A replay brings its own students; a networked teacher's students are elsewhere.
    if (!options.replayPath.isEmpty() || (broker.isNetworked() && broker.role == BrokerSettings::Role::Teacher))
        return true;
    // In one process the seats count from 1. Over a broker they start at this process's own seat:
    // --seat 5 with --students 3 gives seats 5 to 7.
    const int first = broker.isNetworked() ? broker.seat : 1;
    // With no students this is one less than first, which makes the range empty; the message below
    // tells that case by last < first.
    const int last = first + options.students - 1;
    static const QRegularExpression seatName(QStringLiteral("^student ([0-9]+)$"));
    for (const QString &window : options.network.windows()) {
        const QRegularExpressionMatch match = seatName.match(window);
        // A number too large for an int reads as 0, which lies below a first seat of 1 and is
        // refused like other seats outside the room.
        const int seat = match.hasMatch() ? match.captured(1).toInt() : 0;
        // A window name without a seat number, such as the teacher's, is left alone here. In a
        // local room of two students, "student 3" is refused because 3 is above last.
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

// A folder for --serve holds the two pages a lesson opens.
bool checkServedFolder(const QString &folder, QString *message)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        *message = QStringLiteral("--serve: %1 is not a folder").arg(folder);
        return false;
    }
    // Checked in this order, so a folder with neither page is reported as lacking teacher.html.
    for (const char *page : {"teacher.html", "student.html"}) {
        if (!QFileInfo(QDir(folder).filePath(QLatin1String(page))).isFile()) {
            *message = QStringLiteral("--serve: %1 has no %2").arg(folder, QLatin1String(page));
            return false;
        }
    }
    return true;
}

} // namespace

bool HostOptions::playsDemoPortal() const
{
    // A default-constructed PortalBases stands for the demo's addresses. The folder has to be
    // tested too, because --serve puts the bases back to these same defaults, and a served portal
    // would otherwise pass for the demo.
    const PortalBases demo;
    return serveFolder.isEmpty() && settings.portals.teacher == demo.teacher
           && settings.portals.student == demo.student;
}

QString HostOptions::refusedArgument(int argc, char **argv)
{
    // Starts at 1 to pass over the program name.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // What follows a bare "--" is no longer an option, so a spelling found there is not
        // refused.
        if (argument == QLatin1String("--"))
            break;
        // Qt reads -name and --name alike, the value after a space or after "=".
        QString name = argument.section(QLatin1Char('='), 0, 0);
        if (!name.startsWith(QLatin1Char('-')))
            continue;
        // "--plugin=x" has been cut to "--plugin" and becomes "plugin" here; "-plugin x" loses its
        // one dash and gives the same name.
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        for (const Refused &refused : RefusedOptions) {
            if (name == QLatin1String(refused.spelling)) {
                // Quotes the option as the user typed it, with its dashes but without the value.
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
    // Kept so that its state can be asked for after parsing; the parser does not print or exit by
    // itself when parse is used.
    const QCommandLineOption help = parser.addHelpOption();

    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("The plugin module to load."), QStringLiteral("file"));
    const QCommandLineOption settingsFile(QStringLiteral("settings"),
                                          QStringLiteral("Classroom settings (JSON): token reply, users, window layout, portal."),
                                          QStringLiteral("file"));
    const QCommandLineOption portal(QStringLiteral("portal"),
                                    QStringLiteral("Open both portals at this base, e.g. http://localhost:8080/."),
                                    QStringLiteral("url"));
    const QCommandLineOption teacherPortal(QStringLiteral("teacher-portal"),
                                           QStringLiteral("Open the teacher portal at this base."),
                                           QStringLiteral("url"));
    const QCommandLineOption studentPortal(QStringLiteral("student-portal"),
                                           QStringLiteral("Open the student portal at this base."),
                                           QStringLiteral("url"));
    const QCommandLineOption students(QStringLiteral("students"),
                                      QStringLiteral("Students in the room at the start (default 2)."),
                                      QStringLiteral("count"));
    const QCommandLineOption start(QStringLiteral("start"), QStringLiteral("Start the lesson at once."));
    const QCommandLineOption script(QStringLiteral("script"), QStringLiteral("Play a lesson script (JSON)."),
                                    QStringLiteral("file"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Where the script's screenshot step saves a PNG."),
                                        QStringLiteral("file"));
    const QCommandLineOption quitAfterOption(QStringLiteral("quit-after"),
                                             QStringLiteral("Quit when the script has ended; the exit status tells whether it passed."));
    const QCommandLineOption traffic(QStringLiteral("print-traffic"),
                                     QStringLiteral("Also write every crossing to standard output."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Show the plugin's debug lines too (they are in the traffic anyway)."));
    const QCommandLineOption devToolsOption(QStringLiteral("devtools"),
                                            QStringLiteral("Open the browser's developer tools for each window."));
    const QCommandLineOption debuggingPort(QStringLiteral("remote-debugging-port"),
                                           QStringLiteral("Serve the developer tools on this loopback port too."),
                                           QStringLiteral("port"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Write every crossing to this file, one JSON object a line."),
                                    QStringLiteral("file"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Play a recorded lesson's deliveries back into fresh windows."),
                                    QStringLiteral("file"));
    const QCommandLineOption replaySpeedOption(QStringLiteral("replay-speed"),
                                               QStringLiteral("How much faster than recorded to replay (default 1)."),
                                               QStringLiteral("factor"));
    const QCommandLineOption chaosOption(QStringLiteral("chaos"),
                                         QStringLiteral("Reload pages and deliver the lesson again at moments chosen by this seed."),
                                         QStringLiteral("seed"));
    struct NetworkOption
    {
        // Ties each option to the field it sets, so one loop can register the three and another
        // can read them.
        QCommandLineOption option;
        NetworkSettings::Field field;
    };
    const QVector<NetworkOption> networkOptions{
        {{QStringLiteral("delay"), QStringLiteral("Hold each delivery this long; WINDOW is teacher or \"student N\" (or N alone), every window without one."),
          QStringLiteral("[WINDOW:]ms")},
         NetworkSettings::Field::Delay},
        {{QStringLiteral("jitter"), QStringLiteral("Add up to this much to each delivery's hold, at random."),
          QStringLiteral("[WINDOW:]ms")},
         NetworkSettings::Field::Jitter},
        {{QStringLiteral("reorder-window"), QStringLiteral("Let a delivery be overtaken by up to this many later ones on the network."),
          QStringLiteral("[WINDOW:]n")},
         NetworkSettings::Field::ReorderWindow},
    };
    const QCommandLineOption serve(QStringLiteral("serve"),
                                   QStringLiteral("Serve a portal folder (teacher.html, student.html and their files) as both portals."),
                                   QStringLiteral("folder"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Write the script's steps as a JUnit XML report to this file."),
                                    QStringLiteral("file"));
    parser.addOptions({module, settingsFile, portal, teacherPortal, studentPortal, serve, report});

    // Each overrides one text of the settings.
    struct Override
    {
        QCommandLineOption option;
        // Points into this object's settings. It is written after the settings file has been
        // loaded, which is what lets the command line win.
        QString *target;
    };
    const QVector<Override> overrides{
        {{QStringLiteral("appid"), QStringLiteral("The \"appid\" of the token reply."), QStringLiteral("id")},
         &settings.appId},
        {{QStringLiteral("conference-id"), QStringLiteral("The \"conferenceId\" of the token reply."),
          QStringLiteral("id")},
         &settings.conferenceId},
        {{QStringLiteral("token"), QStringLiteral("The \"token\" of the token reply."), QStringLiteral("text")},
         &settings.token},
        {{QStringLiteral("expire"), QStringLiteral("The \"expire\" of the token reply."), QStringLiteral("text")},
         &settings.expire},
        {{QStringLiteral("lang"), QStringLiteral("The \"lang\" of the token reply."), QStringLiteral("code")},
         &settings.lang},
        {{QStringLiteral("env"), QStringLiteral("The \"env\" of the token reply: product or another name."),
          QStringLiteral("name")},
         &settings.env},
        {{QStringLiteral("title"), QStringLiteral("The tool's title."), QStringLiteral("text")},
         &settings.layout.title},
    };
    for (const Override &override : overrides)
        parser.addOption(override.option);
    parser.addOptions({students, start, script, screenshot, quitAfterOption, traffic, verboseOption,
                       devToolsOption, debuggingPort, record, replay, replaySpeedOption, chaosOption});
    // A lesson across machines; the broker's credentials are never options.
    const QCommandLineOption brokerOption(QStringLiteral("broker"),
                                          QStringLiteral("Meet the lesson's other windows over Redis at this address."),
                                          QStringLiteral("redis://HOST:PORT"));
    const QCommandLineOption lessonOption(QStringLiteral("lesson"),
                                          QStringLiteral("The lesson's name on the broker."), QStringLiteral("name"));
    const QCommandLineOption roleOption(QStringLiteral("role"),
                                        QStringLiteral("This process's part in the lesson: teacher or student."),
                                        QStringLiteral("role"));
    const QCommandLineOption seatOption(QStringLiteral("seat"),
                                        QStringLiteral("The first student's seat number (default 1)."),
                                        QStringLiteral("n"));
    const QCommandLineOption roomOption(QStringLiteral("room"),
                                        QStringLiteral("The teacher hears the answers of seats 1 to n (default %1).")
                                            .arg(BrokerSettings::DefaultRoom),
                                        QStringLiteral("n"));
    parser.addOptions({brokerOption, lessonOption, roleOption, seatOption, roomOption});
    // Each window's browser.
    const QCommandLineOption profileOption(QStringLiteral("profile"),
                                           QStringLiteral("Keep each window's browser profile in a folder here "
                                                          "(teacher, student-1, ...); without it nothing is kept."),
                                           QStringLiteral("dir"));
    const QCommandLineOption insecureLocalhost(QStringLiteral("allow-insecure-localhost"),
                                               QStringLiteral("Let a loopback portal load with a certificate the engine "
                                                              "does not trust, such as a self-signed one."));
    parser.addOptions({profileOption, insecureLocalhost});
    for (const NetworkOption &option : networkOptions)
        parser.addOption(option.option);

    // parse reports an error where process would end the program, so the caller chooses the stream
    // and the exit status. It fails on an option that was not added above, so a new option must be
    // registered before this line.
    if (!parser.parse(arguments)) {
        *message = parser.errorText();
        return false;
    }
    // Comes before the other checks, so --help still answers beside a stray argument or a settings
    // file that cannot be read. An unknown option has already failed above, even with --help.
    if (parser.isSet(help)) {
        helpShown = true;
        *message = parser.helpText();
        return false;
    }
    // The host takes options alone. A value left without its option, or an unquoted value with a
    // space in it, turns up here as a positional argument.
    if (!parser.positionalArguments().isEmpty()) {
        *message = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }

    // Two lists with different weight: the problems are kept in the object and let the run go on,
    // while one entry in the errors ends it.
    QStringList settingsErrors;
    if (parser.isSet(settingsFile)
        && !settings.loadFile(parser.value(settingsFile), &settingsProblems, &settingsErrors)) {
        *message = settingsProblems.join(QLatin1Char('\n'));
        return false;
    }
    // Runs without --settings too, on whatever loaded holds by then. It has to come before the
    // broker options below, which would otherwise be overwritten by the file.
    broker.apply(settings.loaded, &settingsProblems, &settingsErrors);
    // Tested after both the file and the broker have had their chance to add errors; the user sees
    // the first one.
    if (!settingsErrors.isEmpty()) {
        *message = QStringLiteral("settings: %1").arg(settingsErrors.constFirst());
        return false;
    }
    for (const Override &override : overrides) {
        // The test keeps the settings file's text: value gives an empty string for an option that
        // was not given, and copying that would wipe it.
        if (parser.isSet(override.option))
            *override.target = parser.value(override.option);
    }
    PortalBases &portals = settings.portals;
    // --portal is read into a variable of its own so that it can fill whichever side has no option
    // of its own, whatever the order on the command line.
    QString both;
    if (!readPortal(parser, portal, both, message)
        || !readPortal(parser, teacherPortal, portals.teacher, message)
        || !readPortal(parser, studentPortal, portals.student, message))
        return false;
    if (!both.isEmpty()) {
        // With --portal A and --student-portal B the teacher gets A and the student keeps B.
        // Testing isSet rather than the text matters, since a base from the settings file must
        // give way to --portal.
        portals.teacher = parser.isSet(teacherPortal) ? portals.teacher : both;
        portals.student = parser.isSet(studentPortal) ? portals.student : both;
    }

    if (parser.isSet(serve)) {
        // Refused rather than ranked, because the served folder would replace both bases. Bases
        // from the settings file are not a conflict; they are dropped below.
        if (parser.isSet(portal) || parser.isSet(teacherPortal) || parser.isSet(studentPortal)) {
            *message = QStringLiteral("--serve is both portals: leave out --portal, --teacher-portal and --student-portal");
            return false;
        }
        if (!checkServedFolder(parser.value(serve), message))
            return false;
        serveFolder = parser.value(serve);
        // Back to the defaults, so that no base from the settings file stays behind the served
        // folder. playsDemoPortal has to allow for this.
        portals = PortalBases();
    }
    const QJsonValue studentCount = settings.loaded.value(QStringLiteral("students"));
    // A missing key or a value that is not a number leaves the default of 2. The range is checked
    // further down, when the limit is known.
    if (studentCount.isDouble())
        this->students = studentCount.toInt();
    QString brokerProblem;
    // The chain stops at the first failure, so one message is enough. An option that was not given
    // keeps the value the settings file may have set.
    if ((parser.isSet(brokerOption) && !broker.setAddress(parser.value(brokerOption), &brokerProblem))
        || (parser.isSet(lessonOption) && !broker.setLesson(parser.value(lessonOption), &brokerProblem))
        || (parser.isSet(roleOption) && !broker.setRole(parser.value(roleOption), &brokerProblem))
        || !readCount(parser, seatOption, 1, 10000, broker.seat, message)
        || !readCount(parser, roomOption, 1, BrokerSettings::MaxRoom, broker.room, message)) {
        // The set functions write to brokerProblem, while readCount writes straight to message.
        // Copying an empty brokerProblem would erase the text about --seat or --room.
        if (!brokerProblem.isEmpty())
            *message = brokerProblem;
        return false;
    }
    broker.readEnvironment();
    // Comes after the settings file, the options and the environment, so it judges the broker as
    // the run will use it. The lines below rely on the role and on whether there is a broker at
    // all.
    if (!broker.check(message))
        return false;
    // A networked teacher's process holds the teacher alone, a student's process one seat,
    // unless told otherwise.
    if (broker.isNetworked() && !parser.isSet(students) && !studentCount.isDouble())
        this->students = broker.role == BrokerSettings::Role::Teacher ? 0 : 1;
    // One machine may hold a whole class of students when they meet over a broker.
    const int mostStudents = broker.isNetworked() ? 200 : 8;
    // The option replaces a number from the settings file before that number is checked: with 12
    // in the file and no broker, --students 4 goes through.
    if (!readCount(parser, students, 0, mostStudents, this->students, message)
        || !readCount(parser, debuggingPort, 1, 65535, remoteDebuggingPort, message))
        return false;
    // Catches a number from the settings file, which readCount never looked at. Without a broker
    // 12 is refused here; with one it is within the limit of 200.
    if (this->students < 0 || this->students > mostStudents) {
        *message = QStringLiteral("\"students\" takes a number from 0 to %1").arg(mostStudents);
        return false;
    }
    // Goes by option, not by place on the command line: the delays are set first, then the
    // jitters, then the reorder windows. Values of one option keep the order they were given in.
    for (const NetworkOption &option : networkOptions) {
        // Repeatable: once for every window, once for each window of its own.
        for (const QString &value : parser.values(option.option)) {
            if (!network.setFromText(option.field, value, message))
                return false;
        }
    }
    if (parser.isSet(chaosOption)) {
        bool ok = false;
        chaosSeed = parser.value(chaosOption).toUInt(&ok);
        // A negative number or one above the 32-bit range fails the conversion, so it is refused
        // instead of wrapping round to another seed.
        if (!ok) {
            *message = QStringLiteral("--chaos takes a seed, a whole number from 0 to 4294967295");
            return false;
        }
        // A flag of its own is needed because 0 is a valid seed and is also the value without
        // --chaos.
        chaos = true;
    }
    if (parser.isSet(replaySpeedOption)) {
        bool ok = false;
        replaySpeed = parser.value(replaySpeedOption).toDouble(&ok);
        // Written as a negated range so that "nan" is refused: it converts without error, but a
        // comparison with it is false. "inf" fails the upper bound. Zero and negative factors fall
        // below 0.01.
        if (!ok || !(replaySpeed >= 0.01 && replaySpeed <= 1000)) {
            *message = QStringLiteral("--replay-speed takes a factor from 0.01 to 1000");
            return false;
        }
    }

    // An option that was not given leaves an empty string here, and the tests below and
    // CommandLine::read take empty as "not asked for". An empty module path makes the caller fall
    // back to its default.
    modulePath = parser.value(module);
    startLesson = parser.isSet(start);
    scriptPath = parser.value(script);
    screenshotPath = parser.value(screenshot);
    quitAfter = parser.isSet(quitAfterOption);
    printTraffic = parser.isSet(traffic);
    verbose = parser.isSet(verboseOption);
    devTools = parser.isSet(devToolsOption);
    recordPath = parser.value(record);
    replayPath = parser.value(replay);
    reportPath = parser.value(report);
    profileFolder = parser.value(profileOption);
    allowInsecureLocalhost = parser.isSet(insecureLocalhost);
    // The combinations are tested from here on, after the fields above are set. Without something
    // that ends, there would be no moment to quit at.
    if (quitAfter && scriptPath.isEmpty() && replayPath.isEmpty()) {
        *message = QStringLiteral("--quit-after needs a --script or a --replay to wait for");
        return false;
    }
    // The recording already holds the lesson's deliveries, so a second source of steps is refused.
    // The tests after this one can take it that a replay has no script.
    if (!replayPath.isEmpty() && (startLesson || !scriptPath.isEmpty())) {
        *message = QStringLiteral("--replay plays the recorded lesson alone: leave out --start and --script");
        return false;
    }
    if (!replayPath.isEmpty() && broker.isNetworked()) {
        *message = QStringLiteral("--replay plays into windows of this process: leave out --broker");
        return false;
    }
    // This turns away --report with --replay as well: a replay has no script by now, so there are
    // no steps to write.
    if (!reportPath.isEmpty() && scriptPath.isEmpty()) {
        *message = QStringLiteral("--report writes a script's steps: give --script too");
        return false;
    }
    // Last because it compares the student count, the seat, the role, the replay and the network's
    // window names, which are settled by now.
    return checkSeats(*this, message);
}
