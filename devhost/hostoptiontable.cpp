/*
 * Ties each command-line option to its help text, the phase it is read in and the function that
 * reads it. A reader takes its value from the parser in Reading, stores it in HostOptions and
 * returns true, or sets the message and returns false to refuse the run. Most readers leave the
 * field alone when the option is absent, so that a value from the settings file or a default
 * stays; the plain value and flag readers overwrite it either way. Some readers build on what
 * others stored: the student count needs the settings and the broker, and the student portal needs
 * --portal.
 */
#include "hostoptiontable.h"

#include "hostoptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

namespace HostOptionTable {
namespace {

// The base reaches target only once it has passed the check; when the option is absent or refused,
// target keeps what it had.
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

// Both bounds are allowed. Text that is no whole number, or too large for an int, fails the
// conversion and gets the same message as a number out of range. The target is written only on
// success, so an absent option keeps the default or the settings' value.
bool readCount(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high,
               int &target, QString *message)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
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

// A folder for --serve holds the two pages a lesson opens.
bool checkServedFolder(const QString &folder, QString *message)
{
    const QFileInfo info(folder);
    if (!info.isDir()) {
        *message = QStringLiteral("--serve: %1 is not a folder").arg(folder);
        return false;
    }
    for (const char *page : {"teacher.html", "student.html"}) {
        // The pages must lie directly in the folder, and a directory of that name does not count.
        // The first one missing is the one named.
        if (!QFileInfo(QDir(folder).filePath(QLatin1String(page))).isFile()) {
            *message = QStringLiteral("--serve: %1 has no %2").arg(folder, QLatin1String(page));
            return false;
        }
    }
    return true;
}

// An option that replaces one text of the settings.
Read text(QString &(*target)(HostOptions &))
{
    // The accessor is a plain function pointer returning a reference, which lets a row reach a
    // nested field such as settings.appId with a lambda that captures nothing. It is captured by
    // value, because the reader lives on in the table after this call. An absent option leaves the
    // settings file's text in place; one given with an empty value replaces it.
    return [target](Reading &reading, const QCommandLineOption &option) {
        if (reading.parser.isSet(option))
            target(reading.options) = reading.parser.value(option);
        return true;
    };
}

// An option whose value, or its absence, is the field's.
Read value(QString &(*target)(HostOptions &))
{
    return [target](Reading &reading, const QCommandLineOption &option) {
        // No isSet test here, unlike in text(): an absent option stores the parser's default for
        // it, or an empty string when it has none. Use this only for fields the settings file does
        // not fill, or their value would be lost.
        target(reading.options) = reading.parser.value(option);
        return true;
    };
}

// A switch: whether it was given.
Read flag(bool &(*target)(HostOptions &))
{
    return [target](Reading &reading, const QCommandLineOption &option) {
        // The field is written in both cases, so an absent switch sets it to false whatever it
        // held before.
        target(reading.options) = reading.parser.isSet(option);
        return true;
    };
}

// Repeatable: once for every window, once for each window of its own.
Read network(NetworkSettings::Field field)
{
    return [field](Reading &reading, const QCommandLineOption &option) {
        // The values come in the order they were given. Those before a refused one are already
        // applied, which does no harm as the run ends there.
        for (const QString &value : reading.parser.values(option)) {
            if (!reading.options.network.setFromText(field, value, reading.message))
                return false;
        }
        return true;
    };
}

// A broker setting from its text, false with its problem.
Read broker(bool (BrokerSettings::*set)(const QString &, QString *))
{
    return [set](Reading &reading, const QCommandLineOption &option) {
        // When the option is absent the left side is true and the setter is not called, so the
        // broker keeps what the settings gave it. Otherwise the setter's own result and message
        // are passed on.
        return !reading.parser.isSet(option)
               || (reading.options.broker.*set)(reading.parser.value(option), reading.message);
    };
}

// Two lists are kept apart: errors end the run, while problems stay in the options and are printed
// as warnings when the run goes on. Only when the file itself cannot be loaded do the problems
// become the refusal, one to a line.
bool readSettingsFile(Reading &reading, const QCommandLineOption &option)
{
    HostOptions &options = reading.options;
    QStringList errors;
    if (reading.parser.isSet(option)
        && !options.settings.loadFile(reading.parser.value(option), &options.settingsProblems, &errors)) {
        *reading.message = options.settingsProblems.join(QLatin1Char('\n'));
        return false;
    }
    // Runs without --settings too, on whatever the settings hold by then. It must come before the
    // broker's own options are read, as those go over these values.
    options.broker.apply(options.settings.loaded, &options.settingsProblems, &errors);
    // Errors from loading the file and from the broker's part arrive in the same list; the first
    // is shown.
    if (!errors.isEmpty()) {
        *reading.message = QStringLiteral("settings: %1").arg(errors.constFirst());
        return false;
    }
    return true;
}

bool readServedFolder(Reading &reading, const QCommandLineOption &option)
{
    const QCommandLineParser &parser = reading.parser;
    if (!parser.isSet(option))
        return true;
    // Only options on the command line conflict with --serve. Portals named in the settings file
    // are no refusal; they are dropped below.
    for (const char *portal : {"portal", "teacher-portal", "student-portal"}) {
        if (parser.isSet(QLatin1String(portal))) {
            *reading.message =
                QStringLiteral("--serve is both portals: leave out --portal, --teacher-portal and --student-portal");
            return false;
        }
    }
    if (!checkServedFolder(parser.value(option), reading.message))
        return false;
    reading.options.serveFolder = parser.value(option);
    // Clears the bases a settings file may have given, so that no side still points at another
    // server while the folder is served.
    reading.options.settings.portals = PortalBases();
    return true;
}

// The number given on the command line wins, then the one in the settings, then one that follows
// from the role, then the default already in the field. The settings and the broker must have been
// read before this, since both the fallback and the upper limit depend on them.
bool readStudents(Reading &reading, const QCommandLineOption &option)
{
    HostOptions &options = reading.options;
    const BrokerSettings &broker = options.broker;
    const QJsonValue fromSettings = options.settings.loaded.value(QStringLiteral("students"));
    // Taken as it stands and not yet checked against the limit, because --students may still
    // replace it. A "students" that is not a number is passed over, as if it were absent.
    if (fromSettings.isDouble())
        options.students = fromSettings.toInt();
    // A networked teacher's process holds the teacher alone, a student's process one seat,
    // unless told otherwise.
    else if (broker.isNetworked() && !reading.parser.isSet(option))
        options.students = broker.role == BrokerSettings::Role::Teacher ? 0 : 1;
    // One machine may hold a whole class of students when they meet over a broker.
    const int most = broker.isNetworked() ? 200 : 8;
    // Checks and stores the command line's number only; without the option it returns true and
    // leaves the number chosen above untested.
    if (!readCount(reading.parser, option, 0, most, options.students, reading.message))
        return false;
    // Catches a number from the settings. Without a broker, 12 there is refused as above 8, while
    // over a broker it passes. With --students 3 beside it the field already holds 3, and the 12
    // no longer matters.
    if (options.students < 0 || options.students > most) {
        *reading.message = QStringLiteral("\"students\" takes a number from 0 to %1").arg(most);
        return false;
    }
    return true;
}

bool readChaos(Reading &reading, const QCommandLineOption &option)
{
    if (!reading.parser.isSet(option))
        return true;
    bool ok = false;
    // The conversion itself is the range check: -1, 4294967296 and text all fail it.
    reading.options.chaosSeed = reading.parser.value(option).toUInt(&ok);
    if (!ok) {
        *reading.message = QStringLiteral("--chaos takes a seed, a whole number from 0 to 4294967295");
        return false;
    }
    // A switch of its own, because 0 is a valid seed and cannot stand for "not given".
    reading.options.chaos = true;
    return true;
}

bool readReplaySpeed(Reading &reading, const QCommandLineOption &option)
{
    if (!reading.parser.isSet(option))
        return true;
    bool ok = false;
    double &speed = reading.options.replaySpeed;
    speed = reading.parser.value(option).toDouble(&ok);
    // Written as a negated range so that "nan", which converts without an error, is refused too:
    // every comparison with it is false. The speed is stored before the test, but a refusal ends
    // the run.
    if (!ok || !(speed >= 0.01 && speed <= 1000)) {
        *reading.message = QStringLiteral("--replay-speed takes a factor from 0.01 to 1000");
        return false;
    }
    return true;
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. The
// readers keep no state of their own between calls; all they change is in the Reading they are
// handed.
const QVector<Row> &rows()
{
    using O = HostOptions;
    // The columns are the option's name, the name of its value in the help, the description, the
    // phase and the reader. Switches have a null value name, and their reader looks only at
    // whether they were given. The lambdas handed to value, text and flag spell out their
    // reference return type: without it they would return a copy and not fit the accessor.
    static const QVector<Row> rows{
        {"module", "file", QStringLiteral("The plugin module to load."), Phase::Plain,
         value([](O &o) -> QString & { return o.modulePath; })},
        {"settings", "file", QStringLiteral("Classroom settings (JSON): token reply, users, window layout, portal."),
         Phase::Settings, readSettingsFile},
        // settings: "portal", "teacherPortal", "studentPortal"
        {"portal", "url", QStringLiteral("Open both portals at this base, e.g. http://localhost:8080/."),
         Phase::Portals,
         [](Reading &r, const QCommandLineOption &option) {
             // Held in the Reading rather than written to both sides at once, so that the student
             // portal's reader can settle it against the options for one side.
             return readPortal(r.parser, option, r.bothPortals, r.message);
         }},
        {"teacher-portal", "url", QStringLiteral("Open the teacher portal at this base."), Phase::Portals,
         [](Reading &r, const QCommandLineOption &option) {
             // Goes straight over the settings file's teacher base; --portal does not replace it
             // later, since the next reader looks for this option.
             return readPortal(r.parser, option, r.options.settings.portals.teacher, r.message);
         }},
        {"student-portal", "url", QStringLiteral("Open the student portal at this base."), Phase::Portals,
         [](Reading &r, const QCommandLineOption &option) {
             // This reader also finishes --portal for both sides, so it has work to do even when
             // --student-portal is absent, and --portal must have been read before it.
             PortalBases &portals = r.options.settings.portals;
             if (!readPortal(r.parser, option, portals.student, r.message))
                 return false;
             // A side's own base goes over --portal.
             if (!r.bothPortals.isEmpty()) {
                 // With --portal A and --teacher-portal B, the teacher keeps B and the student
                 // gets A, even if the settings file named another base for the student. The test
                 // is whether the option was given, not whether the field is filled, as the
                 // settings may have filled it.
                 portals.teacher = r.parser.isSet(QStringLiteral("teacher-portal")) ? portals.teacher : r.bothPortals;
                 portals.student = r.parser.isSet(option) ? portals.student : r.bothPortals;
             }
             return true;
         }},
        {"serve", "folder",
         QStringLiteral("Serve a portal folder (teacher.html, student.html and their files) as both portals."),
         Phase::Portals, readServedFolder},
        {"report", "file", QStringLiteral("Write the script's steps as a JUnit XML report to this file."), Phase::Plain,
         value([](O &o) -> QString & { return o.reportPath; })},
        // Each over the settings key of the same name.
        {"appid", "id", QStringLiteral("The \"appid\" of the token reply."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.appId; })},
        {"conference-id", "id", QStringLiteral("The \"conferenceId\" of the token reply."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.conferenceId; })},
        {"token", "text", QStringLiteral("The \"token\" of the token reply."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.token; })},
        {"expire", "text", QStringLiteral("The \"expire\" of the token reply."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.expire; })},
        {"lang", "code", QStringLiteral("The \"lang\" of the token reply."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.lang; })},
        {"env", "name", QStringLiteral("The \"env\" of the token reply: product or another name."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.env; })},
        {"title", "text", QStringLiteral("The tool's title."), Phase::Texts,
         text([](O &o) -> QString & { return o.settings.layout.title; })},
        // settings: "students", a number
        {"students", "count", QStringLiteral("Students in the room at the start (default 2)."), Phase::Counts,
         readStudents},
        {"start", nullptr, QStringLiteral("Start the lesson at once."), Phase::Plain,
         flag([](O &o) -> bool & { return o.startLesson; })},
        {"script", "file", QStringLiteral("Play a lesson script (JSON)."), Phase::Plain,
         value([](O &o) -> QString & { return o.scriptPath; })},
        {"screenshot", "file", QStringLiteral("Where the script's screenshot step saves a PNG."), Phase::Plain,
         value([](O &o) -> QString & { return o.screenshotPath; })},
        {"quit-after", nullptr,
         QStringLiteral("Quit when the script has ended; the exit status tells whether it passed."), Phase::Plain,
         flag([](O &o) -> bool & { return o.quitAfter; })},
        {"strict", nullptr,
         QStringLiteral("Fail the script at any problem row, but in a step that allows problems."), Phase::Plain,
         flag([](O &o) -> bool & { return o.strict; })},
        {"print-traffic", nullptr, QStringLiteral("Also write every crossing to standard output."), Phase::Plain,
         flag([](O &o) -> bool & { return o.printTraffic; })},
        {"verbose", nullptr, QStringLiteral("Show the plugin's debug lines too (they are in the traffic anyway)."),
         Phase::Plain, flag([](O &o) -> bool & { return o.verbose; })},
        {"devtools", nullptr, QStringLiteral("Open the browser's developer tools for each window."), Phase::Plain,
         flag([](O &o) -> bool & { return o.devTools; })},
        {"remote-debugging-port", "port", QStringLiteral("Serve the developer tools on this loopback port too."),
         Phase::Counts,
         [](Reading &r, const QCommandLineOption &option) {
             // 0 is refused, so a 0 in the field means that the option was not given.
             return readCount(r.parser, option, 1, 65535, r.options.remoteDebuggingPort, r.message);
         }},
        {"record", "file", QStringLiteral("Write every crossing to this file, one JSON object a line."), Phase::Plain,
         value([](O &o) -> QString & { return o.recordPath; })},
        {"replay", "file", QStringLiteral("Play a recorded lesson's deliveries back into fresh windows."),
         Phase::Plain, value([](O &o) -> QString & { return o.replayPath; })},
        {"replay-speed", "factor", QStringLiteral("How much faster than recorded to replay (default 1)."),
         Phase::Speed, readReplaySpeed},
        {"chaos", "seed",
         QStringLiteral("Reload pages and deliver the lesson again at moments chosen by this seed."), Phase::Seed,
         readChaos},
        // A lesson across machines; the broker's credentials are never options. Each goes
        // over the settings key of the same name.
        {"broker", "redis://HOST:PORT", QStringLiteral("Meet the lesson's other windows over Redis at this address."),
         Phase::Broker, broker(&BrokerSettings::setAddress)},
        {"lesson", "name", QStringLiteral("The lesson's name on the broker."), Phase::Broker,
         broker(&BrokerSettings::setLesson)},
        {"role", "role", QStringLiteral("This process's part in the lesson: teacher or student."), Phase::Broker,
         broker(&BrokerSettings::setRole)},
        {"seat", "n", QStringLiteral("The first student's seat number (default 1)."), Phase::Broker,
         [](Reading &r, const QCommandLineOption &option) {
             return readCount(r.parser, option, 1, 10000, r.options.broker.seat, r.message);
         }},
        {"allow-plaintext-broker", nullptr,
         QStringLiteral("Let a redis:// address that is not this machine carry the password and the lesson "
                        "unencrypted."),
         Phase::Broker, flag([](O &o) -> bool & { return o.broker.allowPlaintext; })},
        {"room", "n",
         QStringLiteral("The teacher hears the answers of seats 1 to n (default %1).").arg(BrokerSettings::DefaultRoom),
         Phase::Broker,
         [](Reading &r, const QCommandLineOption &option) {
             // This reader has work to do whether or not --room is given: readCount returns true
             // for an absent option, and the steps after it run on every parse. A broker option
             // read after this one would escape the check.
             BrokerSettings &broker = r.options.broker;
             if (!readCount(r.parser, option, 1, BrokerSettings::MaxRoom, broker.room, r.message))
                 return false;
             // The last of the broker's options: the whole of its settings is checked.
             broker.readEnvironment();
             // Comes after the environment is read, so the check sees the settings file, the
             // options and the environment together.
             return broker.check(r.message);
         }},
        // Each window's browser.
        {"profile", "dir",
         QStringLiteral("Keep each window's browser profile in a folder here "
                        "(teacher, student-1, ...); without it nothing is kept."),
         Phase::Plain, value([](O &o) -> QString & { return o.profileFolder; })},
        {"allow-insecure-localhost", nullptr,
         QStringLiteral("Let a loopback portal load with a certificate the engine "
                        "does not trust, such as a self-signed one."),
         Phase::Plain, flag([](O &o) -> bool & { return o.allowInsecureLocalhost; })},
        {"browser", "name",
         QStringLiteral("Show each window's page in a browser tab instead: chromium, firefox, or none to print "
                        "a page of yours that opens each window."),
         Phase::Plain,
         [](Reading &r, const QCommandLineOption &option) {
             if (!r.parser.isSet(option))
                 return true;
             const QString name = r.parser.value(option);
             // The match is exact and heeds case: "Firefox" is refused. An absent option leaves
             // the name empty, which keeps the pages in the engine.
             if (name != QLatin1String("chromium") && name != QLatin1String("firefox") && name != QLatin1String("none")) {
                 *r.message = QStringLiteral("--browser takes chromium, firefox or none");
                 return false;
             }
             r.options.browser = name;
             return true;
         }},
        {"bridge-port", "port",
         QStringLiteral("With --browser and a portal of your own server: serve the bridge's script on this "
                        "loopback port (default: any free one, printed)."),
         Phase::Counts,
         [](Reading &r, const QCommandLineOption &option) {
             // The free port is had by leaving the option out, which keeps the field at 0; giving
             // 0 is refused.
             return readCount(r.parser, option, 1, 65535, r.options.bridgePort, r.message);
         }},
        {"control-fd", "fd",
         QStringLiteral("Take a test runner's commands, JSON lines, on this inherited socket (the portal kit's test "
                        "client)."),
         Phase::Counts,
         [](Reading &r, const QCommandLineOption &option) {
             // Starts at 3 because 0, 1 and 2 are standard input, output and error. Without the
             // option the field stays at -1, which no descriptor can be.
             return readCount(r.parser, option, 3, 1023, r.options.controlFd, r.message);
         }},
        {"delay", "[WINDOW:]ms",
         QStringLiteral("Hold each delivery this long; WINDOW is teacher or \"student N\" (or N alone), every window without one."),
         Phase::Network, network(NetworkSettings::Field::Delay)},
        {"jitter", "[WINDOW:]ms", QStringLiteral("Add up to this much to each delivery's hold, at random."),
         Phase::Network, network(NetworkSettings::Field::Jitter)},
        {"reorder-window", "[WINDOW:]n",
         QStringLiteral("Let a delivery be overtaken by up to this many later ones on the network."), Phase::Network,
         network(NetworkSettings::Field::ReorderWindow)},
    };
    return rows;
}


} // namespace HostOptionTable
