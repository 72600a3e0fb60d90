// One process of a lesson over a broker, with engine-less windows whose pages the test plays:
// the dev host's own options, a command a line on standard input, what the pages got on
// standard output.
//
//   start | publish N | answer | end | quit
//
//   open CODE | items SEAT [..] | answer PAYLOAD | closed
#include "classroom.h"
#include "fakeportal.h"
#include "hostoptions.h"
#include "pluginmodule.h"
#include "pluginwebview.h"
#include "relay/brokerlesson.h"
#include "tamselprotocol.h"
#include "traffic/trafficlog.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &line)
{
    out() << line << Qt::endl;
}

QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ntamsel.*.debug=false"));
    HostOptions options;
    QString message;
    if (!options.parse(app.arguments(), &message)) {
        QTextStream(stderr) << message << '\n';
        return 2;
    }
    BrokerLesson broker(options.broker);
    if (!broker.check(&message)) {
        QTextStream(stderr) << "brokerpeer: " << message << '\n';
        return 2;
    }
    PluginModule module;
    if (!module.load(QStringLiteral(TAMSEL_MODULE_PATH))) {
        QTextStream(stderr) << module.errorString() << '\n';
        return 1;
    }

    TrafficLog traffic;
    Classroom classroom(options.settings, &traffic, broker.transport());
    broker.prepare(&classroom);
    if (!classroom.attach(module.plugin()))
        return 1;
    FakePortal portal(&classroom, &traffic);
    classroom.addSeats(options.students);
    const bool teacher = options.broker.role == BrokerSettings::Role::Teacher;

    QObject::connect(&classroom, &Classroom::lessonOpened, [](const QString &code) { say(QStringLiteral("open ") + code); });
    QObject::connect(&classroom, &Classroom::lessonClosed, [] { say(QStringLiteral("closed")); });
    // Connected after the portal, so that a page's items already hold what it was just given.
    QObject::connect(&classroom, &Classroom::windowOpened, [&](QWidget *window, const QString &name) {
        auto *view = qobject_cast<PluginWebView *>(window);
        if (!view)
            return;
        QObject::connect(view, &PluginWebView::sig_invoked, [&, view, name](const QString &call, const QString &text) {
            if (name == QLatin1String("teacher")) {
                if (call == QLatin1String(Protocol::ChangedCall))
                    say(QStringLiteral("answer ") + text);
            } else if (call == QLatin1String(Protocol::ChangedCall) || call == QLatin1String(Protocol::AddedCall)) {
                say(QStringLiteral("items %1 %2").arg(name.section(QLatin1Char(' '), 1), compact(portal.items(view))));
            }
        });
    });

    int revision = 0;
    const auto command = [&](const QString &line) {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        if (verb == QLatin1String("start")) {
            classroom.start();
        } else if (verb == QLatin1String("publish") && teacher) {
            const int count = line.section(QLatin1Char(' '), 1).toInt();
            for (int i = 0; i < count; ++i)
                portal.publish(classroom.teacherWindow(), QStringLiteral("Q%1").arg(++revision), {QStringLiteral("yes")});
        } else if (verb == QLatin1String("answer")) {
            for (QWidget *window : classroom.studentWindows()) {
                const int seat = classroom.windowName(window).section(QLatin1Char(' '), 1).toInt();
                const QJsonObject answer{{QStringLiteral("seat"), seat}};
                portal.business(window, QLatin1String(Protocol::ChangedEvent),
                                QJsonObject{{QLatin1String(Protocol::ItemsKey),
                                             QJsonArray{QJsonObject{{QStringLiteral("answer"), answer}}}}});
            }
        } else if (verb == QLatin1String("end") && teacher) {
            portal.endQuestion(classroom.teacherWindow());
        } else if (verb == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    broker.start();
    say(QStringLiteral("ready"));
    return app.exec();
}
