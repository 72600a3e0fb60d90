# The cluster of run-broker.sh --cluster, sourced by it: six nodes on loopback, three
# primaries and a replica of each, every node with the broker's users and bounds. The nodes
# meet on the cluster bus (each node's port plus 10000), a replica logs in to its primary as
# the replication user, and the administrator's user makes the cluster; nothing of a lesson
# uses either.

# The nodes' settings beside broker.conf, which each includes.
write_cluster_conf() {
    local replica_secret=$1
    cat >"$folder/cluster.conf" <<EOF
include $folder/broker.conf
cluster-enabled yes
cluster-config-file nodes.conf
cluster-node-timeout 5000
# One replica a primary: nothing to gain by waiting for more before a full sync.
repl-diskless-sync-delay 0
masteruser tamsel-replica
masterauth $replica_secret
EOF
    if $tls; then
        cat >>"$folder/cluster.conf" <<EOF
tls-cert-file $folder/broker.pem
tls-key-file $folder/broker.key
tls-ca-cert-file $folder/ca.pem
tls-auth-clients optional
tls-cluster yes
tls-replication yes
EOF
    fi
    chmod 600 "$folder/cluster.conf"
}

# A CA of the cluster's own and one certificate for every node, for 127.0.0.1.
make_certificates() {
    (
        cd "$folder"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj /CN=tamsel-broker-ca 2>/dev/null
        openssl req -newkey rsa:2048 -nodes -keyout broker.key -out broker.csr -subj /CN=127.0.0.1 2>/dev/null
        printf 'subjectAltName=IP:127.0.0.1\n' >broker.ext
        openssl x509 -req -in broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
            -extfile broker.ext -out broker.pem 2>/dev/null
        rm -f broker.csr broker.ext ca.srl
        chmod 600 ca.key broker.key
    )
}

# Six ports whose bus ports are free as well.
free_cluster_ports() {
    python3 -c '
import socket
found, held = [], []
while len(found) < 6:
    a = socket.socket(); a.bind(("127.0.0.1", 0)); port = a.getsockname()[1]
    b = socket.socket()
    try:
        if port + 10000 > 65535:
            raise OSError
        b.bind(("127.0.0.1", port + 10000))
    except OSError:
        a.close(); b.close(); continue
    held += [a, b]; found.append(port)
print(" ".join(map(str, found)))'
}

# redis-cli as the administrator, its password from the environment, not the command line.
cluster_cli() {
    local port=$1
    shift
    local options=(-p "$port" --user tamsel-admin)
    $tls && options=(--tls --cacert "$folder/ca.pem" "${options[@]}")
    REDISCLI_AUTH=$admin_secret redis-cli "${options[@]}" "$@"
}

# Starts the nodes, makes the cluster, waits until every node has the whole map, and sets
# port to the primary of the lesson's slot.
start_cluster() {
    local ports node nodes=() listen dir
    read -ra ports <<<"$(free_cluster_ports)"
    for node in 1 2 3 4 5 6; do
        dir=$folder/node-$node
        port=${ports[node - 1]}
        mkdir -p "$dir"
        listen=(--port "$port")
        $tls && listen=(--port 0 --tls-port "$port")
        redis-server "$folder/cluster.conf" "${listen[@]}" --bind 127.0.0.1 --dir "$dir" --appendonly yes --save '' \
            --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log"
        nodes+=("127.0.0.1:$port")
    done
    for port in "${ports[@]}"; do
        for _ in $(seq 50); do
            cluster_cli "$port" ping 2>/dev/null | grep -q PONG && break
            sleep 0.1
        done
        cluster_cli "$port" ping 2>/dev/null | grep -q PONG \
            || { echo "a node did not start; see $folder/node-*/redis.log" >&2; exit 1; }
    done
    cluster_cli "${ports[0]}" --cluster create "${nodes[@]}" --cluster-replicas 1 --cluster-yes \
        >"$folder/cluster-create.log" 2>&1 \
        || { echo "the cluster was not made; see $folder/cluster-create.log" >&2; exit 1; }
    for port in "${ports[@]}"; do
        for _ in $(seq 100); do
            cluster_cli "$port" cluster info 2>/dev/null | grep -q 'cluster_state:ok' && break
            sleep 0.1
        done
        cluster_cli "$port" cluster info 2>/dev/null | grep -q 'cluster_state:ok' \
            || { echo "the node on port $port did not take the cluster's map" >&2; exit 1; }
    done
    # The primary of the lesson's slot reads its key; the others send the reader there.
    local key=${lesson_key//LESSON/$lesson} holder=
    for port in "${ports[@]}"; do
        if [[ $(cluster_cli "$port" xlen "$key" 2>/dev/null) =~ ^[0-9]+$ ]]; then
            holder=$port
            break
        fi
    done
    [ -n "$holder" ] || { echo "no node of the cluster holds the lesson's slot" >&2; exit 1; }
    port=$holder
    cluster_ports=("${ports[@]}")
}
