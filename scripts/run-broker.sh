#!/usr/bin/env bash
# Starts a redis-server for a lesson across machines: loopback only, an ephemeral port,
# its append-only file in a folder of its own. Prints the --broker address; stop it with
# the command it prints.
#   scripts/run-broker.sh [FOLDER]      (default: a new folder under ${TMPDIR:-/tmp})
set -euo pipefail
. "$(dirname "$0")/common.sh"

ensure_packages redis-server redis-tools python3

folder=${1:-$(mktemp -d "${TMPDIR:-/tmp}/tamsel-broker.XXXXXX")}
mkdir -p "$folder"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
redis-server --port "$port" --bind 127.0.0.1 --dir "$folder" --appendonly yes --save '' \
    --daemonize yes --pidfile "$folder/redis.pid" --logfile "$folder/redis.log"
for _ in $(seq 50); do
    redis-cli -p "$port" ping >/dev/null 2>&1 && break
    sleep 0.1
done
redis-cli -p "$port" ping >/dev/null || { echo "redis-server did not start; see $folder/redis.log" >&2; exit 1; }
echo "redis://127.0.0.1:$port"
echo "stop it with: redis-cli -p $port shutdown" >&2
