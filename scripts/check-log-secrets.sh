#!/usr/bin/env bash
# Reads the output of a whole ctest run (every suite's log lines, passed or failed) and
# fails if a token that the suites hand out to windows appears in it, as it is or
# percent-encoded. Short tokens of the unit tests ("t", "tok") would match anything, so
# the suites whose windows write lines use these longer ones.
#
#   bash scripts/check-log-secrets.sh BUILD/Testing/Temporary/LastTest.log
set -euo pipefail

log=${1:?the ctest log to read}
tokens=(
    'devhost-token'
    'lesson-token'
    'secret-token'
    's3cr3t+tok/en='
    's3cr3t%2Btok%2Fen%3D'
    's+c/t'
    's%2Bc%2Ft'
)

# A log without the plugin's own lines would pass without proving anything.
if ! grep -q 'json= ' "$log"; then
    echo "check-log-secrets: $log holds none of the plugin's log lines" >&2
    exit 1
fi
found=0
for token in "${tokens[@]}"; do
    if grep -qF -- "$token" "$log"; then
        echo "check-log-secrets: a token is in the log: $token" >&2
        grep -nF -- "$token" "$log" | head -3 | cut -c1-300 >&2
        found=1
    fi
done
exit $found
