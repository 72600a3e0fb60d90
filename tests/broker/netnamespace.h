/*
 * Builds a second network stack on the same machine by running ip and nft as child processes, so
 * that a test can lose a link without any socket being closed. The constructor does all the setup
 * and isUp() tells whether it worked; only then are cut() and heal() of use. A server listens on
 * outerAddress(), and a client is started inside the namespace by name(). Each command goes
 * through run(), which blocks until the command ends and explains a failure in why.
 */
#ifndef NETNAMESPACE_H
#define NETNAMESPACE_H

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

// A network namespace of the test's own, joined to the test's over a veth pair with
// link-local addresses that no other host uses. Its link can be cut with nftables, which
// drops every packet without closing a connection, and healed again. Removed with the
// object. Needs root, iproute2 and nftables.
class NetNamespace
{
public:
    explicit NetNamespace(QString *why)
    {
        const qint64 pid = QCoreApplication::applicationPid();
        m_name = QStringLiteral("tamsel-link-%1").arg(pid);
        // The process id keeps names of concurrent runs apart. Linux allows 15 characters for an
        // interface name, hence the remainder: the longest here has 9.
        const QString outer = QStringLiteral("tml%1o").arg(pid % 100000);
        const QString inner = QStringLiteral("tml%1i").arg(pid % 100000);
        const QString subnet = QStringLiteral("169.254.%1.").arg(pid % 250 + 1);
        m_outerAddress = subnet + QLatin1Char('1');
        m_up = run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), m_name}, why);
        // Kept apart from m_up: a later step can fail when the namespace already exists, and the
        // destructor must still remove it.
        m_created = m_up;
        // The chain stops at the first step that fails, so why holds that step's message. The
        // inner end is created straight in the namespace and is set up from inside it, as it can't
        // be seen from outside. Listing the tables changes nothing; it shows before the test
        // begins that nft works there.
        m_up = m_up
               && run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), outer, QStringLiteral("type"),
                       QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), inner,
                       QStringLiteral("netns"), m_name},
                      why)
               && run({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), m_outerAddress + "/30",
                       QStringLiteral("dev"), outer},
                      why)
               && run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), outer, QStringLiteral("up")}, why)
               && inside({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"), subnet + "2/30",
                          QStringLiteral("dev"), inner},
                         why)
               && inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), inner, QStringLiteral("up")}, why)
               && inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                          QStringLiteral("up")},
                         why)
               && inside({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("tables")}, why);
    }
    ~NetNamespace()
    {
        // The veth pair goes with the namespace.
        if (m_created)
            run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), m_name}, nullptr);
    }
    // A copy would delete the same namespace a second time.
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;

    bool isUp() const { return m_up; }
    QString name() const { return m_name; }
    // The test's end of the link, where a server listens for the namespace.
    QString outerAddress() const { return m_outerAddress; }

    bool cut(QString *why)
    {
        // The chains have no rules, so their drop policy meets each packet that enters or leaves
        // the namespace's own sockets, loopback included. Neither end gets a FIN or a reset; each
        // sees only silence. The script is one argument and no shell reads it, so its braces and
        // semicolons need no quoting.
        return inside({QStringLiteral("nft"),
                       QStringLiteral("add table inet tamsel_cut; "
                                      "add chain inet tamsel_cut in { type filter hook input priority 0; policy drop; }; "
                                      "add chain inet tamsel_cut out { type filter hook output priority 0; policy drop; }")},
                      why);
    }
    bool heal(QString *why)
    {
        // Deleting the table takes both chains with it. Connections that haven't timed out
        // meanwhile go on through TCP's retransmission. Without a cut before it the command fails,
        // and why says so.
        return inside({QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"), QStringLiteral("inet"),
                       QStringLiteral("tamsel_cut")},
                      why);
    }

private:
    bool inside(const QStringList &command, QString *why)
    {
        // The namespace is entered for this one command only; the test's own process stays in its
        // own network.
        return run(QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command, why);
    }
    static bool run(const QStringList &command, QString *why)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.constFirst(), command.mid(1));
        // Waits up to ten seconds without turning the test's event loop. A program that could not
        // be started fails here too, and the message below tells that case apart.
        const bool ok = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
                        && process.exitCode() == 0;
        // why may be null, as in the destructor, and is left untouched on success.
        if (!ok && why)
            *why = QStringLiteral("'%1' failed: %2")
                       .arg(command.join(QLatin1Char(' ')),
                            process.error() == QProcess::FailedToStart ? QStringLiteral("not found")
                                                                       : QString::fromUtf8(process.readAll()).trimmed());
        return ok;
    }

    QString m_name;
    QString m_outerAddress;
    bool m_created = false;
    bool m_up = false;
};

#endif // NETNAMESPACE_H
