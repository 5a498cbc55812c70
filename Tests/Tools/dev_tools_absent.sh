#!/usr/bin/env bash
# Fails when a binary built without the developer tools holds any of their code: every function or
# variable the tools define (the strong symbols of their library, compiled apart and linked into
# nothing) must be missing from the binary. Inline and template code, which both may hold as weak
# symbols of their own, is not the tools' to claim.
#   dev_tools_absent.sh <binary> <the tools' static library>
set -euo pipefail
binary=${1:?usage: dev_tools_absent.sh <binary> <library>}
library=${2:?usage: dev_tools_absent.sh <binary> <library>}
tools=$(mktemp) kept=$(mktemp)
trap 'rm -f "$tools" "$kept"' EXIT

nm --defined-only "$library" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $3 }' | sort -u >"$tools"
if [[ ! -s $tools ]]; then
    echo "$library defines no symbol: nothing to look for"; exit 1
fi
nm --defined-only "$binary" | awk '{ print $NF }' | sort -u | comm -12 "$tools" - >"$kept"
if [[ -s $kept ]]; then
    echo "$(basename "$binary") holds $(wc -l <"$kept") of the developer tools' $(wc -l <"$tools") symbols, e.g.:"
    head -5 "$kept" | c++filt
    exit 1
fi
