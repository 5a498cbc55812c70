#!/usr/bin/env bash
# ludrel-scan sets its allocator up for huge pages only when asked to and only for a scan into an
# empty index, and its output is the same either way.
#
#   ludrel_scan_cold_start.sh TOOL HOME
set -euo pipefail
tool=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ludrel-scan-cold.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$source" "$work/home"
note="allocator: huge pages and a large heap pad for a first scan"

scan() { # index-folder, then extra environment; prints stdout, stderr to $work/err
  local index=$1; shift
  env -i PATH=/usr/bin:/bin HOME="$work/home" TZ=UTC "$@" "$tool" --index "$index" 2>"$work/err"
}

scan "$work/i1" > "$work/cold.out"
! grep -qF "$note" "$work/err" || { echo "a first scan took huge pages unasked"; exit 1; }
scan "$work/i2" TOVARIN_COLD_START_HUGE_PAGES=1 > "$work/huge.out"
grep -qF "$note" "$work/err" || { echo "a first scan asked for huge pages did not take them"; cat "$work/err"; exit 1; }
scan "$work/i2" TOVARIN_COLD_START_HUGE_PAGES=1 > "$work/warm.out"
! grep -qF "$note" "$work/err" || { echo "a scan over a saved index took huge pages"; exit 1; }
scan "$work/i3" TOVARIN_COLD_START_HUGE_PAGES=1 GLIBC_TUNABLES=glibc.malloc.arena_max=2 > "$work/user.out"
! grep -qF "$note" "$work/err" || { echo "the user's own allocator settings were overridden"; exit 1; }
cmp -s "$work/cold.out" "$work/huge.out" || { echo "the scan with huge pages printed other sessions"; diff "$work/cold.out" "$work/huge.out" | head; exit 1; }
[ -s "$work/cold.out" ] || { echo "the scan printed nothing"; exit 1; }
echo ok
