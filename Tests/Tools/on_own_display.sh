#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb), which only clients holding its cookie reach.
# The server picks a free display itself (-displayfd) and says which once it listens, so tests that
# start at once never meet on one display. xvfb-run -a looks for a free number before its server takes
# it: two of them started together can both choose it, and one test then finds no server, or the
# other's.
#   on_own_display.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: on_own_display.sh PROGRAM [ARGUMENTS...]" >&2; exit 2; }
dir=$(mktemp -d)
xvfb=
# The server is waited for, so that its display is free again when this script ends.
trap '[ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; } || :; rm -rf "$dir"' EXIT

# The display's number is known only once the server runs, so the cookie's entry names no display:
# an entry without an address or a number stands for every display (family 0xffff), for the server
# that reads it at its start and for the clients that find it through XAUTHORITY.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
name=$(printf %s MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
: >"$dir/auth"
echo "ffff 0000  0000  0012 $name 0010 $cookie" | xauth -q -f "$dir/auth" nmerge -

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth "$dir/auth" 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
# Up to 30 s: a loaded machine starts a server slowly.
for _ in $(seq 600); do
    if [ -s "$dir/display" ]; then break; fi
    if ! kill -0 "$xvfb" 2>/dev/null; then
        echo "Xvfb ended before it listened: $(cat "$dir/log")" >&2
        exit 1
    fi
    sleep 0.05
done
read -r number <"$dir/display" || { echo "Xvfb named no display within 30 s" >&2; exit 1; }

status=0
DISPLAY=":$number" XAUTHORITY="$dir/auth" "$@" || status=$?
exit "$status"
