#!/usr/bin/env bash
# ludrel-scan with --index elsewhere makes no file or folder outside the index folder it was given:
# not in the home (the application's support folder among them), also when logs it read before are
# gone at the next scan, which asks whether the user deleted them.
#
#   ludrel_scan_creates_nothing.sh TOOL HOME
set -euo pipefail
tool=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ludrel-scan-nothing.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$source" "$work/home"

scan() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" TZ=UTC "$tool" --index "$work/index" --now 1704067200 >/dev/null 2>"$work/err" ||
    { echo "ludrel-scan failed:"; cat "$work/err"; exit 1; }
}
listing() { (cd "$work/home" && find . | sort); }

scan
find "$work/home" -name '*.jsonl' -delete
listing >"$work/before.txt"
scan
listing >"$work/after.txt"
diff -u --label "before the scan" --label "after the scan" "$work/before.txt" "$work/after.txt" ||
  { echo "the scan made files or folders outside its index folder"; exit 1; }
echo ok
