#!/usr/bin/env bash
# Fails when a file under Sources includes a file of a layer above its own, or of a layer its own does
# not name: the layers, their folders and what each may include are the table in Sources/README.md,
# read from there, so that the table and the check cannot drift apart. Each include that runs back up
# is named with its file; so is a file, or an included header under Sources, that no layer holds.
#   source_layers.sh <Sources>
set -euo pipefail
root=${1:?usage: source_layers.sh <Sources>}
cd "$root"
[ -f README.md ] || { echo "$root/README.md: no layer table"; exit 1; }

# The table's rows ("| layer | `folder/`, ... | layer, ... |") then, after a line "--", one
# "file:include line" per include of every source file.
{
    grep -E '^\|[^|]+\|[[:space:]]*`' README.md
    echo --
    find . \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.inc' \) -print0 | sort -z |
        xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' /dev/null || true
} | awk -v tops="$(find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n')" '
    function trim(s) { gsub(/^[[:space:]]+|[[:space:]]+$/, "", s); return s }
    # The layer of a path under Sources: that of the longest folder holding it, "" when none does.
    function layer(path,    i, best, len) {
        best = ""; len = 0
        for (i = 1; i <= nfolders; i++)
            if (index(path, folder[i]) == 1 && length(folder[i]) > len) { best = owner[i]; len = length(folder[i]) }
        return best
    }
    BEGIN {
        n = split(tops, t, "\n")
        for (i = 1; i <= n; i++) if (t[i] != "") top[t[i]] = 1
        reading = 1
    }
    reading && $0 == "--" {
        reading = 0
        if (!nfolders) { print "README.md: the layer table has no rows"; bad = 1 }
        next
    }
    reading {
        split($0, cell, "|")
        name = trim(cell[2])
        layers[name] = 1
        n = split(cell[3], f, ",")
        for (i = 1; i <= n; i++) {
            path = trim(f[i]); gsub(/`/, "", path)
            folder[++nfolders] = path; owner[nfolders] = name
        }
        may[name, name] = 1
        n = split(cell[4], m, ",")
        for (i = 1; i <= n; i++) if (trim(m[i]) != "") { may[name, trim(m[i])] = 1; named[trim(m[i])] = name }
        next
    }
    {
        colon = index($0, ":")
        file = substr($0, 1, colon - 1); sub(/^\.\//, "", file)
        line = substr($0, colon + 1)
        match(line, /[<"][^>"]+[>"]/)
        target = substr(line, RSTART + 1, RLENGTH - 2)
        from = layer(file)
        if (from == "") {
            if (!(file in unheld)) print file ": in no layer of the table"
            unheld[file] = 1; bad = 1; next
        }
        split(target, part, "/")
        if (!(part[1] in top) || index(target, "/") == 0) next  # Qt, the standard library, other libraries
        to = layer(target)
        if (to == "") { print file " (" from ") includes " target ": in no layer of the table"; bad = 1; next }
        if ((from, to) in may) next
        print file " (" from ") includes " target " (" to "), which its layer may not include"
        bad = 1
    }
    END {
        for (name in named) if (!(name in layers)) { print "README.md: \"" name "\" (may be included by " named[name] ") is no layer of the table"; bad = 1 }
        exit bad
    }'
