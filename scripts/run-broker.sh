#!/usr/bin/env bash
# Starts a redis-server for a lesson across machines: loopback only, an ephemeral port,
# its append-only file in a folder of its own. Prints the --broker address; stop it with
# the command it prints. With --port, and the same FOLDER, it starts a stopped broker again
# on its old address with its lesson streams, so dev hosts reconnect to it.
#   scripts/run-broker.sh [--port N] [FOLDER]      (default: a free port, and a new folder under ${TMPDIR:-/tmp})
set -euo pipefail
. "$(dirname "$0")/common.sh"

ensure_packages redis-server redis-tools python3

port=
if [ "${1:-}" = --port ]; then
    port=${2:-}
    if ! [[ $port =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
        echo "--port takes a port number from 1 to 65535" >&2
        exit 2
    fi
    shift 2
fi
case ${1:-} in -*) echo "usage: scripts/run-broker.sh [--port N] [FOLDER]" >&2; exit 2 ;; esac

folder=${1:-$(mktemp -d "${TMPDIR:-/tmp}/tamsel-broker.XXXXXX")}
mkdir -p "$folder"
# Binds the port to see that it is free: a broker still running there would answer the
# ping below as if it were the new one. The old broker's closed connections do not count,
# as they do not for redis-server.
free=$(python3 -c '
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
print(s.getsockname()[1])' "${port:-0}" 2>/dev/null) || { echo "port $port on 127.0.0.1 is in use" >&2; exit 1; }
port=$free
redis-server --port "$port" --bind 127.0.0.1 --dir "$folder" --appendonly yes --save '' \
    --daemonize yes --pidfile "$folder/redis.pid" --logfile "$folder/redis.log"
for _ in $(seq 50); do
    redis-cli -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
done
redis-cli -p "$port" ping >/dev/null || { echo "redis-server did not start; see $folder/redis.log" >&2; exit 1; }
echo "redis://127.0.0.1:$port"
echo "stop it with: redis-cli -p $port shutdown" >&2
echo "start it again on this address with: scripts/run-broker.sh --port $port $folder" >&2
