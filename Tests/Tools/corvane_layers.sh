#!/usr/bin/env bash
# Fails when a file of the application includes a folder it must not, which is how include loops
# between the application's folders begin. Who may include whom:
#
#   Probe              where product code reports to the developer tools: only Probe
#   Store              the state, no widget: Store and Probe, never App or Views
#   Views/Overlay      overlays, menus, tooltips, the app-wide monitors: Probe and Overlay
#   Views/Components   the shared widgets: Probe, Components, Overlay, List
#   Views/List         the lazy list: Probe and List
#   Views/Markdown     rich text: Probe, Components, Overlay, List and Markdown
#   Views/Shell        the main window: every folder of Views, Store and Probe
#   Views/<Screen>     one screen area: Store, Probe, Components, Overlay, List, Markdown and its own
#                      folder
#   App                the process: everything
#   Dev                the developer tools (scripted runs, benchmarks, scroll drivers, hang monitor):
#                      everything; and nothing but Dev includes Dev (the launch starts them through
#                      the entry points App/DevTools.h declares), so that a build without them leaves
#                      the product whole
#
# Lines listed in `allowed` below are known exceptions that wait for their move; none may be added.
#   corvane_layers.sh <Sources/Corvane>
set -euo pipefail
root=${1:?usage: corvane_layers.sh <Sources/Corvane>}
cd "$root"

# "file -> target folder" pairs that are not yet where they belong.
allowed='
'

find . \( -name '*.h' -o -name '*.cpp' \) -print0 | xargs -0 grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"Corvane/' /dev/null |
    awk -v allowed="$allowed" '
    function folder(path) {
        if (path ~ /^Views\/[^\/]+\//) { split(path, p, "/"); return "Views/" p[2] }
        split(path, p, "/")
        return p[1]
    }
    function may(from, to) {
        if (from == to || to == "Probe") return 1
        if (to == "Dev") return from == "Dev"
        if (from == "App" || from == "Dev") return 1
        if (from == "Probe") return 0
        if (from == "Store") return 0
        if (from == "Views/Overlay") return 0
        if (from == "Views/List") return 0
        if (from == "Views/Components") return to == "Views/Overlay" || to == "Views/List"
        if (from == "Views/Markdown") return to == "Views/Components" || to == "Views/Overlay" || to == "Views/List"
        if (from == "Views/Shell") return to != "App"
        # a screen area
        return to == "Store" || to == "Views/Components" || to == "Views/Overlay" || to == "Views/List" ||
               to == "Views/Markdown"
    }
    BEGIN { n = split(allowed, lines, "\n"); for (i = 1; i <= n; i++) if (lines[i] != "") ok[lines[i]] = 1 }
    {
        colon = index($0, ":")
        file = substr($0, 1, colon - 1)
        sub(/^\.\//, "", file)
        split(substr($0, colon + 1), parts, "\"")
        target = substr(parts[2], 9)
        from = folder(file)
        to = folder(target)
        if (from !~ /^(App|Dev|Store|Probe|Views\/[^\/]+)$/) { print file ": in no folder the check knows"; bad = 1; next }
        if (may(from, to)) next
        if ((file " -> " to) in ok) { used[file " -> " to] = 1; next }
        print file " (" from ") includes " parts[2] " (" to ")"
        bad = 1
    }
    END {
        for (k in ok) if (!(k in used)) { print "allowed but no longer needed, remove it: " k; bad = 1 }
        exit bad
    }'
