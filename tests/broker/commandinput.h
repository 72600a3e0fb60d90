#ifndef COMMANDINPUT_H
#define COMMANDINPUT_H

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

#include <unistd.h>

// Hands each line of standard input to command, on the event loop, as it comes; the
// program quits when standard input closes.
inline void readCommands(QObject *owner, std::function<void(const QString &)> command)
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, owner, [input, pending, command = std::move(command)] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, int(got));
        int end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            command(line);
        }
    });
}

#endif // COMMANDINPUT_H
