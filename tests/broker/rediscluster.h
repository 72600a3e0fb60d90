#ifndef REDISCLUSTER_H
#define REDISCLUSTER_H

#include "peerprocess.h"
#include "redisserver.h"

#include <QProcess>

#include <hiredis/hiredis.h>

#include <memory>
#include <vector>

// A Redis Cluster of the test's own: primaries on free loopback ports, the slots shared
// among them by redis-cli, each node's extra options (a broker.conf) given to all.
class RedisCluster
{
public:
    explicit RedisCluster(int primaries, QStringList extra = {})
    {
        for (int i = 0; i < primaries; ++i)
            m_nodes.push_back(std::make_unique<RedisServer>(
                QStringList{QStringLiteral("--cluster-enabled"), QStringLiteral("yes"),
                            QStringLiteral("--cluster-config-file"), QStringLiteral("nodes.conf")}
                + extra));
    }

    // False with the servers' or redis-cli's words.
    bool start(QString *why)
    {
        QStringList create{QStringLiteral("--cluster"), QStringLiteral("create")};
        for (const auto &node : m_nodes) {
            if (!node->start()) {
                *why = node->output();
                return false;
            }
            create << QStringLiteral("127.0.0.1:%1").arg(node->port());
        }
        QProcess cli;
        cli.setProcessChannelMode(QProcess::MergedChannels);
        cli.start(QStringLiteral(TAMSEL_REDIS_CLI), create << QStringLiteral("--cluster-yes"));
        if (!cli.waitForFinished(30000) || cli.exitCode() != 0) {
            *why = QString::fromUtf8(cli.readAll());
            return false;
        }
        // Every node knows the whole map once each says the cluster is ok.
        const bool ok = waitUntil([this] {
            for (const auto &node : m_nodes) {
                if (!ask(node->port(), {"CLUSTER", "INFO"}).contains("cluster_state:ok"))
                    return false;
            }
            return true;
        }, 30000);
        if (!ok)
            *why = QStringLiteral("the cluster's nodes did not agree on their slots");
        return ok;
    }

    int size() const { return int(m_nodes.size()); }
    RedisServer &node(int index) const { return *m_nodes[size_t(index)]; }
    // The node whose slots hold the key: the one that does not send the reader elsewhere.
    RedisServer *holderOf(const QByteArray &key) const
    {
        for (const auto &node : m_nodes) {
            if (!ask(node->port(), {"XLEN", key}).startsWith("MOVED"))
                return node.get();
        }
        return nullptr;
    }

    // One command to the node on a connection of its own: the reply's text, an error's
    // included; an integer as its digits.
    static QByteArray ask(int port, const QByteArrayList &arguments)
    {
        redisContext *context = redisConnect("127.0.0.1", port);
        if (!context || context->err) {
            redisFree(context);
            return QByteArray();
        }
        std::vector<const char *> argv;
        std::vector<size_t> lengths;
        for (const QByteArray &argument : arguments) {
            argv.push_back(argument.constData());
            lengths.push_back(size_t(argument.size()));
        }
        auto *reply = static_cast<redisReply *>(redisCommandArgv(context, int(argv.size()), argv.data(), lengths.data()));
        QByteArray text;
        if (reply && reply->type == REDIS_REPLY_INTEGER)
            text = QByteArray::number(reply->integer);
        else if (reply && reply->str)
            text = QByteArray(reply->str, int(reply->len));
        freeReplyObject(reply);
        redisFree(context);
        return text;
    }

private:
    std::vector<std::unique_ptr<RedisServer>> m_nodes;
};

#endif // REDISCLUSTER_H
