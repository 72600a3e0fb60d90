#!/usr/bin/env bash
# Starts a redis-server for a lesson across machines: loopback only, an ephemeral port,
# its append-only file in a folder of its own, and a broker user for each role with a
# random password. The teacher's user writes the lesson's stream, reads the answers and
# may trim or delete them, not write them; each student machine's user reads the lesson's
# stream and writes its own seats' answers alone. The broker bounds its own memory: its
# data, each connection's replies waiting to be read, all connections together. Each user's
# credentials go to a file only its owner may read, in the dev host's
# settings format; the script prints how to start each process with them, and how to stop
# the broker.
#
#   scripts/run-broker.sh [--lesson NAME] [--lessons LIST] [--seats LIST] [--cluster [--tls]] [--files-only] [FOLDER]
#   scripts/run-broker.sh --port N FOLDER
#
#   --lesson NAME   the lesson the printed commands meet in (default maths-7b, or the
#                   first of --lessons)
#   --lessons LIST  the lessons the users serve, comma-separated; without it every user
#                   serves every lesson on this broker, so that a student's credentials for
#                   one lesson read and answer in any other
#   --seats LIST    the student machines, comma-separated, each a seat or FIRST-LAST
#                   (default 1-3,4: one machine with seats 1 to 3, one with seat 4)
#   --cluster       a Redis Cluster on loopback instead of one broker: three primaries and a
#                   replica of each, every node with the same users and bounds
#                   (scripts/broker-cluster.sh); the commands printed name the primary of
#                   the lesson's slot
#   --tls           the cluster speaks TLS alone, its nodes to each other too, with a CA and
#                   certificate of its own (ca.pem, broker.pem) that the credentials name
#   --files-only    write the broker's settings (broker.conf, and cluster.conf for a
#                   cluster), its ACL file and the credentials, start nothing
#   --port N        start a stopped broker again on its old address, with the users and
#                   lesson streams in FOLDER, so that dev hosts reconnect to it
#   FOLDER          default: a new folder under ${TMPDIR:-/tmp}
set -euo pipefail
. "$(dirname "$0")/common.sh"

lesson=
lessons=
seats=1-3,4
files_only=false
cluster=false
tls=false
folder=
port=
while [ $# -gt 0 ]; do
    case $1 in
        --port)
            port=${2:-}
            if ! [[ $port =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
                echo "--port takes a port number from 1 to 65535" >&2
                exit 2
            fi
            shift 2 ;;
        --lesson) lesson=${2:?--lesson takes a name}; shift 2 ;;
        --lessons) lessons=${2:?--lessons takes a list}; shift 2 ;;
        --seats) seats=${2:?--seats takes a list}; shift 2 ;;
        --files-only) files_only=true; shift ;;
        --cluster) cluster=true; shift ;;
        --tls) tls=true; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) folder=$1; shift ;;
    esac
done
# A name is also part of the users' key patterns: no glob character may get into one.
name_shape='^[A-Za-z0-9_.-]{1,64}$'
scoped=()
if [ -n "$lessons" ]; then
    IFS=, read -ra scoped <<<"$lessons"
    bad=false
    [[ $lessons == *, || ${#scoped[@]} -eq 0 ]] && bad=true
    for name in "${scoped[@]}"; do
        [[ $name =~ $name_shape ]] || bad=true
    done
    if $bad; then
        echo "--lessons takes lessons' names, comma-separated, each 1 to 64 letters, digits, '.', '_' or '-'" >&2
        exit 2
    fi
fi
lesson=${lesson:-${scoped[0]:-maths-7b}}
if ! [[ $lesson =~ $name_shape ]]; then
    echo "a lesson's name is 1 to 64 letters, digits, '.', '_' or '-'" >&2
    exit 2
fi
if [ -n "$lessons" ] && ! [[ ,$lessons, == *,"$lesson",* ]]; then
    echo "--lesson $lesson is not one of --lessons $lessons" >&2
    exit 2
fi
if ! [[ $seats =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]]; then
    echo "--seats takes seats or FIRST-LAST ranges, comma-separated, such as 1-3,4" >&2
    exit 2
fi

if [ -n "$port" ] && { [ -z "$folder" ] || [ ! -f "$folder/broker.conf" ]; }; then
    echo "--port starts a broker again: give the FOLDER it ran in before" >&2
    exit 2
fi
if $tls && ! $cluster; then
    echo "--tls belongs to --cluster" >&2
    exit 2
fi
if [ -n "$port" ] && $cluster; then
    echo "--port starts one broker again: a cluster's nodes start again from their own folders" >&2
    exit 2
fi
if [ -n "$port" ] && [ -n "$lessons" ]; then
    echo "--port starts a broker again with the users it had: leave out --lessons" >&2
    exit 2
fi
$files_only || ensure_packages redis-server redis-tools python3
$tls && ensure_packages openssl
. "$(dirname "$0")/broker-cluster.sh"
folder=${folder:-$(mktemp -d "${TMPDIR:-/tmp}/tamsel-broker.XXXXXX")}
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
umask 077

password() {
    od -An -N24 -tx1 /dev/urandom | tr -d ' \n'
}

# Started again (--port): the users and their credentials stay as they were.
restart=false
[ -n "$port" ] && restart=true

# The ACL file holds each password's SHA-256 alone; the credentials file holds the password.
acl=$folder/users.acl
if ! $restart; then
: >"$acl"
echo "user default off" >>"$acl"
# The password made last stays in secret, for a user the script itself logs in as. A fourth
# argument adds settings of the role's own to its file.
add_user() {
    local name=$1 file=$2 rules=$3 extra=${4:-} ca=
    secret=$(password)
    echo "user $name on #$(printf %s "$secret" | sha256sum | cut -d' ' -f1) resetkeys resetchannels -@all $rules" >>"$acl"
    $tls && ca=", \"brokerCaFile\": \"$folder/ca.pem\""
    printf '{"brokerUser": "%s", "brokerPassword": "%s"%s%s}\n' "$name" "$secret" "$ca" "$extra" >"$file"
    chmod 600 "$file"
}

# A lesson's keys, its name their hash tag so that a cluster keeps them in one slot (the
# relay's lessonkeys.h names them); LESSON stands for the name.
lesson_key='tamsel:{LESSON}:lesson'
answers_key='tamsel:{LESSON}:answers:'
# Each listed lesson's part of the key space, or every lesson's.
lesson_keys=("*")
[ -n "$lessons" ] && lesson_keys=("${scoped[@]}")
keys_of() {
    local rights=$1 pattern=$2 name out=
    for name in "${lesson_keys[@]}"; do
        out+=" $rights~${pattern//LESSON/$name}"
    done
    printf %s "$out"
}

# The selector gives the teacher XTRIM, DEL and PEXPIRE on the answers, to keep each seat's
# stream to its cap, remove it, and let it linger after the end, apart from the root rules:
# the teacher still cannot write an answer (no XADD there) nor read more of one than it
# could. PEXPIRE on the lesson's stream renews it while the teacher writes or pings. A
# student gives its own seats' answers the same time to live once they are made, so that
# they go with an abandoned lesson; it cannot change the lesson's (no write right there).
# The teacher's relay sets "seat" in each answer's items to the seat that sent it, which
# the demo portal tallies by.
add_user tamsel-teacher "$folder/teacher.json" \
    "+ping +xadd +xtrim +xlen +xrevrange +xread +pexpire$(keys_of %RW "$lesson_key")$(keys_of %R "$answers_key*") (+xtrim +del +pexpire$(keys_of %W "$answers_key*"))" \
    ', "answerSeatKey": "seat"'
room=0
machines=()
IFS=, read -ra ranges <<<"$seats"
for range in "${ranges[@]}"; do
    first=${range%-*}
    last=${range#*-}
    first=$((10#$first))
    last=$((10#$last))
    if [ "$first" -lt 1 ] || [ "$last" -lt "$first" ] || [ "$last" -gt 1000 ]; then
        echo "seats are numbered from 1 to 1000, each range upwards: not '$range'" >&2
        exit 2
    fi
    name=seats-$first-$last
    [ "$first" -eq "$last" ] && name=seat-$first
    keys=$(keys_of %R "$lesson_key")
    for ((seat = first; seat <= last; seat++)); do
        keys+=$(keys_of %W "$answers_key$seat")
    done
    add_user "tamsel-$name" "$folder/$name.json" "+ping +xadd +del +pexpire +xlen +xrevrange +xread$keys"
    machines+=("$name $first $((last - first + 1))")
    [ "$last" -gt "$room" ] && room=$last
done
# No value may be larger than a page call carries, 32 Mi characters, nor a command twice that:
# the broker refuses it at the door, before a student's entry can reach the teacher.
#
# The broker's memory, in three bounds:
# - client-output-buffer-limit normal 256mb: the replies waiting for one connection to read
#   them. The largest reply a dev host takes is brokerReplyLimit's 32 Mi characters at 4
#   bytes each and 64 KiB of framing, 134283264 bytes (128 MiB); a read asks for 500 entries
#   a stream, each up to 64 MB (the query limit), so a longer reply is possible, and the
#   reader must see its start to ask for less next time. 256 MB lets through whole a reply
#   of twice the largest the reader takes, and every read of one entry; a connection past
#   it is closed and its reply never sent. A student that pipelines reads and never takes
#   the replies is cut off there, and nobody else with it.
# - maxmemory-clients 512mb: all connections' buffers together, queries included. Past it
#   the largest connection goes first: a flooder at its 256 MB and the teacher's largest
#   read (128 MiB) fit beside a room of 40 honest connections, each with one read's reply.
# - maxmemory 1gb, noeviction: the lesson's streams. A room of 40 at the stream cap of
#   10000 entries each, lesson and answers, holds 410000 entries: 1 GB is 2.5 KB an entry,
#   well above a question's or an answer's size. Past it a write is refused (OOM), and the
#   writer says so, rather than entries evicted from under a lesson; reads, XTRIM and DEL go
#   on, so trimming frees room. The connections' buffers count in it too: the broker's
#   memory stays under maxmemory and maxmemory-clients together.
cat >"$folder/broker.conf" <<EOF
aclfile $acl
proto-max-bulk-len 32mb
client-query-buffer-limit 64mb
client-output-buffer-limit normal 256mb 0 0
maxmemory-clients 512mb
maxmemory 1gb
maxmemory-policy noeviction
EOF
# A cluster's own users: its replicas log in to their primaries with one that may only
# replicate, and this script makes the cluster with one that may do anything, whose
# credentials are the operator's (admin.json).
if $cluster; then
    add_user tamsel-replica "$folder/replica.json" "+psync +replconf +ping"
    replica_secret=$secret
    add_user tamsel-admin "$folder/admin.json" "~* &* +@all"
    $tls && make_certificates
    write_cluster_conf "$replica_secret"
fi
fi
$files_only && exit 0

scheme=redis
$tls && scheme=rediss
if $cluster; then
    admin_secret=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["brokerPassword"])' "$folder/admin.json")
    start_cluster
else
    # Binds the port to see that it is free: a broker still running there would answer the
    # ping below as if it were the new one.
    free=$(python3 -c '
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
print(s.getsockname()[1])' "${port:-0}" 2>/dev/null) || { echo "port $port on 127.0.0.1 is in use" >&2; exit 1; }
    port=$free
    redis-server "$folder/broker.conf" --port "$port" --bind 127.0.0.1 --dir "$folder" --appendonly yes --save '' \
        --daemonize yes --pidfile "$folder/redis.pid" --logfile "$folder/redis.log"
    # Every connection needs a user now: a refusal is as good a sign of life as a PONG.
    for _ in $(seq 50); do
        redis-cli -p "$port" ping 2>&1 | grep -qE 'PONG|NOAUTH' && break
        sleep 0.1
    done
    redis-cli -p "$port" ping 2>&1 | grep -qE 'PONG|NOAUTH' \
        || { echo "redis-server did not start; see $folder/redis.log" >&2; exit 1; }
fi
broker=$scheme://127.0.0.1:$port
devhost=${TAMSEL_BUILD#"$PWD"/}/bin/tamsel-devhost
echo "$broker"
if $restart; then
    echo "Started again with the users in $folder"
    echo "Stop the broker with: kill \$(cat $folder/redis.pid)"
    echo "Start it again on this address with: scripts/run-broker.sh --port $port $folder"
    exit 0
fi
echo "The teacher:"
echo "  $devhost --settings $folder/teacher.json --broker $broker --lesson $lesson --role teacher --room $room --start"
for machine in "${machines[@]}"; do
    read -r name first count <<<"$machine"
    echo "A student machine, $name:"
    echo "  $devhost --settings $folder/$name.json --broker $broker --lesson $lesson --role student --seat $first --students $count"
done
if $cluster; then
    echo "The cluster's nodes: ${cluster_ports[*]} on 127.0.0.1; its administrator's credentials are in $folder/admin.json"
    echo "Stop the cluster with: kill \$(cat $folder/node-*/redis.pid)"
    exit 0
fi
echo "Stop the broker with: kill \$(cat $folder/redis.pid)"
echo "Start it again on this address with: scripts/run-broker.sh --port $port $folder"
