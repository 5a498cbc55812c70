#!/usr/bin/env bash
# The layer check against a small tree of planted includes: the tools themselves may include the
# developer tools (Dev), and the tools may include any folder; a product folder that includes them,
# the launch (App) too, fails the check, each such file named.
#   corvane_layers_planted.sh <corvane_layers.sh>
set -euo pipefail
check=${1:?usage: corvane_layers_planted.sh <corvane_layers.sh>}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
plant() {  # plant <file> <included header>
    mkdir -p "$tree/$(dirname "$1")"
    printf '#include "Corvane/%s"\n' "$2" >>"$tree/$1"
}

plant Dev/Diagnostics/ScreenWords.cpp Views/Shell/RootView.h
plant Dev/Diagnostics/PanelWords.cpp App/StatusItemController.h
plant Dev/Bench/ViewBench.cpp Dev/Diagnostics/DebugSnapshots.h
plant Views/Components/GlassCard.cpp Probe/DevProbe.h
if ! out=$(bash "$check" "$tree" 2>&1); then
    echo "the allowed includes failed the check:"; echo "$out"; exit 1
fi

plant App/CorvaneApp.cpp Dev/Diagnostics/ScriptedRun.h
plant Store/UsageState.cpp Dev/Diagnostics/ScriptWords.h
plant Views/Shell/RootView.cpp Dev/Bench/DebugBench.h
plant Probe/DevProbe.cpp Dev/Diagnostics/HangMonitor.h
if out=$(bash "$check" "$tree" 2>&1); then
    echo "planted includes of Dev passed the check"; exit 1
fi
status=0
for file in App/CorvaneApp.cpp Store/UsageState.cpp Views/Shell/RootView.cpp Probe/DevProbe.cpp; do
    grep -q "^$file (.*) includes Corvane/Dev/" <<<"$out" || { echo "not named: $file"; status=1; }
done
[ "$(grep -c ' includes ' <<<"$out")" = 4 ] || { echo "more than the planted includes named:"; echo "$out"; status=1; }
exit $status
