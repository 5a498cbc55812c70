#!/usr/bin/env bash
# Runs a test program on a machine that has a terminal emulator, editors and agents' command-line
# tools on PATH ("programs"), or nothing at all on PATH ("nothing"): a test program must pass alike on
# both, since it pretends a machine of its own (Tests/Support/PretendMachine.h).
#   on_a_machine_with.sh programs|nothing PROGRAM [ARGUMENTS...]
set -euo pipefail
kind=${1:?usage: on_a_machine_with.sh programs|nothing PROGRAM [ARGUMENTS...]}
shift
dir=$(mktemp -d)
rm=$(command -v rm)  # PATH may hold nothing by the time the trap runs
trap '"$rm" -rf "$dir"' EXIT
case $kind in
programs)
    for program in x-terminal-emulator gnome-terminal konsole xterm code cursor subl zed claude codex gemini copilot; do
        printf '#!/bin/sh\nexit 0\n' >"$dir/$program"
        chmod +x "$dir/$program"
    done
    PATH="$dir:$PATH"
    ;;
nothing) PATH="$dir" ;;
*) echo "unknown machine $kind" >&2; exit 2 ;;
esac
export PATH
"$@"
