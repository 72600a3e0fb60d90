#include "hostoptions.h"

#include <QCommandLineParser>
#include <QVector>

bool HostOptions::parse(const QStringList &arguments, QString *message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays a classroom client for the Tamsel plugin: one teacher window, student windows, "
        "the messages between them, and every call across the plugin's boundaries."));
    const QCommandLineOption help = parser.addHelpOption();

    const QCommandLineOption plugin(QStringLiteral("plugin"),
                                    QStringLiteral("The plugin module to load."), QStringLiteral("file"));
    const QCommandLineOption settingsFile(QStringLiteral("settings"),
                                          QStringLiteral("Classroom settings (JSON): token reply, users, window layout."),
                                          QStringLiteral("file"));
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
    parser.addOptions({plugin, settingsFile});

    // Each overrides one text of the settings.
    struct Override
    {
        QCommandLineOption option;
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
    parser.addOptions({students, start, script, screenshot, quitAfterOption, traffic});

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

    if (parser.isSet(settingsFile) && !settings.loadFile(parser.value(settingsFile), &settingsProblems)) {
        *message = settingsProblems.join(QLatin1Char('\n'));
        return false;
    }
    for (const Override &override : overrides) {
        if (parser.isSet(override.option))
            *override.target = parser.value(override.option);
    }

    if (parser.isSet(students)) {
        bool ok = false;
        this->students = parser.value(students).toInt(&ok);
        if (!ok || this->students < 0 || this->students > 8) {
            *message = QStringLiteral("--students takes a number from 0 to 8");
            return false;
        }
    }
    pluginPath = parser.value(plugin);
    startLesson = parser.isSet(start);
    scriptPath = parser.value(script);
    screenshotPath = parser.value(screenshot);
    quitAfter = parser.isSet(quitAfterOption);
    printTraffic = parser.isSet(traffic);
    if (quitAfter && scriptPath.isEmpty()) {
        *message = QStringLiteral("--quit-after needs a --script to wait for");
        return false;
    }
    return true;
}
