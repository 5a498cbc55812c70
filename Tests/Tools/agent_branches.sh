#!/usr/bin/env bash
# Fails when code outside the agent readers and the agent table decides by an agent's identity:
#  - a comparison with one agent (`agent == AgentID::claude`, `!=`) or a case of one
#    (`case AgentID::gemini:`), anywhere;
#  - a search for one (`std::find(…, AgentID::claude)`, `std::ranges::contains`, `.count`, `any_of` …),
#    anywhere;
#  - in the product's code (all but the developer tools under Corvane/Dev/, whose scripted runs pick
#    agents to show) any other naming of one (`accounts(AgentID::claude)`, `{AgentID::a, AgentID::b}`,
#    `x ? y : AgentID::claude`), except as a field's starting value (`AgentID agent = AgentID::claude;`).
# What sets one agent apart belongs in its row of the agent table (Ludrel/Model/AgentTable.cpp,
# AgentTraits.h), which every other file reads, so that "which agents have X" is one row each and
# adding an agent is adding a row. A reader is its agent, so Ludrel/Providers/ may name its own.
# Every folder under the given one is checked, wherever a file moves to.
#   agent_branches.sh <Sources>
set -euo pipefail
root=${1:?usage: agent_branches.sh <Sources>}
cd "$root"

id='(ludrel::)?AgentID::[A-Za-z_][A-Za-z0-9_]*'
search='(find|find_if|count|count_if|contains|any_of|all_of|none_of|binary_search|lower_bound|upper_bound|equal_range|remove|erase)'
branch="(==|!=)[[:space:]]*${id}|${id}[[:space:]]*(==|!=)|case[[:space:]]+${id}|\\b${search}[[:space:]]*\\(.*${id}"
# A declaration whose starting value is an agent, and nothing after it on the line.
start="^[[:space:]]*(ludrel::)?AgentID[[:space:]]+[A-Za-z_][A-Za-z0-9_]*[[:space:]]*=[[:space:]]*${id}[[:space:]]*;[[:space:]]*(//.*)?$"

files() {  # files [extra find arguments] ...
    find . \( -name '*.h' -o -name '*.cpp' \) -not -path './Ludrel/Providers/*' \
        -not -path './Ludrel/Model/AgentTable.cpp' "$@" -print0
}

branches=$(files | xargs -0 grep -HnE "$branch" /dev/null || true)
named=$(files -not -path './Corvane/Dev/*' | xargs -0 grep -HnE "$id" /dev/null |
        grep -vE "^[^:]*:[0-9]+:${start#^}" | grep -vE "^[^:]*:[0-9]+:[[:space:]]*//" || true)
found=$(printf '%s\n%s\n' "$branches" "$named" | sed '/^$/d' | sort -t: -k1,1 -k2,2n -u)
if [[ -n $found ]]; then
    sed -e 's|^\./||' -e 's|$|  <- decides by an agent; give the agent table a trait instead|' <<<"$found"
    exit 1
fi
