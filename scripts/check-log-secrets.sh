#!/usr/bin/env bash
# Reads the output of a whole ctest run (every suite's log lines, passed or failed) and
# fails if a token that the suites hand out to windows appears in it, in any form a log
# line could carry it: as it is, JSON-escaped, percent-encoded with upper- or lower-case
# hex (as the address, encodeURIComponent and form encoding write it) and as escape()
# writes it. Given an engine suite as well, it first runs that suite with every debug
# category on, the web engine's own included, and its captured lines echoed, and reads
# that output too. Short tokens of the unit tests ("t", "tok") would match anything, so
# the suites whose windows write lines use these longer ones.
#
#   bash scripts/check-log-secrets.sh BUILD/Testing/Temporary/LastTest.log [ENGINE_SUITE]
set -euo pipefail

log=${1:?the ctest log to read}
suite=${2:-}
tokens=(
    'devhost-token'
    'lesson-token+/=é'
    'secret-token'
    's3cr3t+tok/en='
    's+c/t'
    'se+cret "q\ ü€!'
    'SeCrEt-TOK "q\ ü€😀!'"'"
)

# Every form of a token, one a line.
forms() {
    perl -e '
        my $secret = shift; utf8::decode($secret);
        sub percent {
            my ($text, $kept, $plus, $hex) = @_;
            my $bytes = $text; utf8::encode($bytes);
            join "", map {
                /[A-Za-z0-9]/ || index($kept, $_) >= 0 ? $_
                    : $_ eq " " && $plus ? "+" : sprintf("%%%$hex", ord)
            } split //, $bytes;
        }
        sub escaped {
            my ($text, $hex) = @_;
            join "", map {
                my $c = ord;
                my @units = $c > 0xFFFF ? (0xD800 + (($c - 0x10000) >> 10), 0xDC00 + (($c - 0x10000) & 0x3FF)) : ($c);
                join "", map {
                    my $u = $_;
                    $u < 128 && chr($u) =~ m{[A-Za-z0-9@*_+\-./]} ? chr($u)
                        : $u < 256 ? sprintf("%%%02$hex", $u) : sprintf("%%u%04$hex", $u)
                } @units;
            } split //, $text;
        }
        my %json = ("\"" => "\\\"", "\\" => "\\\\", "\b" => "\\b", "\f" => "\\f", "\n" => "\\n", "\r" => "\\r", "\t" => "\\t");
        (my $json = $secret) =~ s/(["\\\x00-\x1f])/$json{$1} \/\/ sprintf("\\u%04x", ord $1)/ge;
        my @forms = ($secret, $json);
        for my $hex ("02X", "02x") {
            push @forms, percent($secret, "-._~", 0, $hex), percent($secret, "-_.!~*\x27()", 0, $hex),
                percent($secret, "*-._", 1, $hex), percent($secret, "-_.!~*\x27()", 1, $hex),
                escaped($secret, substr($hex, 2));
        }
        my %seen;
        for (grep { !$seen{$_}++ } @forms) { my $form = $_; utf8::encode($form); print "$form\n"; }
    ' -- "$1"
}

logs=("$log")
# A log without the plugin's own lines would pass without proving anything.
if ! grep -q 'json= ' "$log"; then
    echo "check-log-secrets: $log holds none of the plugin's log lines" >&2
    exit 1
fi
if [ -n "$suite" ]; then
    debug_log=$(dirname "$log")/debug-log-secrets.log
    if ! QT_LOGGING_RULES='*.debug=true' TAMSEL_TEST_ECHO_LOG=1 QT_QPA_PLATFORM=xcb \
        xvfb-run -a "$suite" >"$debug_log" 2>&1; then
        echo "check-log-secrets: $suite failed with every debug category on (see $debug_log)" >&2
        exit 1
    fi
    # Without the engine's lines of what crosses the channel, this run proved nothing.
    if ! grep -q 'received webchannel message' "$debug_log"; then
        echo "check-log-secrets: $debug_log holds none of the web engine's debug lines" >&2
        exit 1
    fi
    logs+=("$debug_log")
fi

found=0
for token in "${tokens[@]}"; do
    while IFS= read -r form; do
        for file in "${logs[@]}"; do
            if grep -qF -- "$form" "$file"; then
                echo "check-log-secrets: a token is in $file: $form" >&2
                grep -nF -- "$form" "$file" | head -3 | cut -c1-300 >&2
                found=1
            fi
        done
    done < <(forms "$token")
done
exit $found
