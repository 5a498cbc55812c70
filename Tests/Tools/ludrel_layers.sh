#!/usr/bin/env bash
# Fails when a file of the core includes a file of a layer above its own, which is how include
# loops between the core's folders begin. The layers, lowest first:
#
#   1 Util                  helpers that know nothing of agents
#   2 Model                 the records and the agent table
#   3 Usage                 prices and costs over the records
#   3 Update                self-update: feed, policy, staging, install, release notes
#   3 Summary               session digests and AI summaries over the records
#   3 Index                 the services readers use: process probe, live rule, worker pool, file
#                           scanner, file watcher (all of Index but the session index)
#   4 Providers contract    AgentProvider: what every reader fulfils
#   5 Providers/Kit         what several readers share
#   6 Providers/<Agent>     the readers (one may build on another's engine, as Roo on Cline's)
#   7 ProviderRegistry      the one list of readers
#   8 Index/SessionIndex    keeps what the readers found (and ColdStart, which looks for its files)
#
# A file may include its own layer and those below it. The core includes nothing of the app and no Qt.
#   ludrel_layers.sh <Sources/Ludrel>
set -euo pipefail
root=${1:?usage: ludrel_layers.sh <Sources/Ludrel>}
cd "$root"

# One pass: every include line of every file, judged by awk.
find . \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include' /dev/null |
    awk '
    function layer(path) {
        if (path ~ /^Util\//) return 1
        if (path ~ /^Model\//) return 2
        if (path ~ /^Usage\//) return 3
        if (path ~ /^Update\//) return 3
        if (path ~ /^Summary\//) return 3
        if (path ~ /^Index\/(SessionIndex|ColdStart)\./) return 8
        if (path ~ /^Index\//) return 3
        if (path ~ /^Providers\/AgentProvider\./) return 4
        if (path ~ /^Providers\/ProviderRegistry\./) return 7
        if (path ~ /^Providers\/Kit\//) return 5
        if (path ~ /^Providers\/[^\/]+\//) return 6
        return 0
    }
    {
        colon = index($0, ":")
        file = substr($0, 1, colon - 1)
        sub(/^\.\//, "", file)
        line = substr($0, colon + 1)
        from = layer(file)
        if (from == 0) { print file ": in no layer (give its folder one in ludrel_layers.sh)"; bad = 1; next }
        if (line ~ /<Q/) { print file ": includes Qt; the core is plain C++"; bad = 1; next }
        if (line !~ /"/) next
        split(line, parts, "\"")
        target = parts[2]
        if (target !~ /^Ludrel\//) { print file ": includes " target "; the core includes only itself"; bad = 1; next }
        to = layer(substr(target, 8))
        if (to > from) { print file " (layer " from ") includes " target " (layer " to ")"; bad = 1 }
    }
    END { exit bad }'
