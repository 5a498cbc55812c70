#!/usr/bin/env bash
# Fails when code outside the agent readers and the agent table decides by an agent's identity: a
# comparison with one agent (`agent == AgentID::claude`, `!=`) or a case of one (`case AgentID::gemini:`).
# What sets one agent apart belongs in its row of the agent table (Ludrel/Model/AgentTable.cpp,
# AgentTraits.h), which every other file reads, so that "which agents have X" is one row each and
# adding an agent is adding a row. A reader is its agent, so Ludrel/Providers/ may name its own.
# Every folder under the given one is checked, wherever a file moves to.
#   agent_branches.sh <Sources>
set -euo pipefail
root=${1:?usage: agent_branches.sh <Sources>}
cd "$root"

id='(ludrel::)?AgentID::[A-Za-z_][A-Za-z0-9_]*'
pattern="(==|!=)[[:space:]]*${id}|${id}[[:space:]]*(==|!=)|case[[:space:]]+${id}"

found=$(find . \( -name '*.h' -o -name '*.cpp' \) -not -path './Ludrel/Providers/*' \
            -not -path './Ludrel/Model/AgentTable.cpp' -print0 |
        xargs -0 grep -HnE "$pattern" /dev/null || true)
if [[ -n $found ]]; then
    sed -e 's|^\./||' -e 's|$|  <- a branch on an agent; give the agent table a trait instead|' <<<"$found"
    exit 1
fi
