#!/usr/bin/env bash
# The agent-branch check over a copy of the sources: the copy as it stands passes; each planted branch
# on an agent's identity fails it, in a folder it knows or one it has never seen; a reader may still
# name its own agent.
#   agent_branches_planted.sh <agent_branches.sh> <Sources>
set -euo pipefail
check=${1:?usage: agent_branches_planted.sh <agent_branches.sh> <Sources>}
sources=${2:?usage: agent_branches_planted.sh <agent_branches.sh> <Sources>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
    rm -rf "$work/Sources"
    cp -R "$sources" "$work/Sources"
}
expect() {  # expect pass|fail <what>
    local want=$1 what=$2 out rc=0
    out=$(bash "$check" "$work/Sources" 2>&1) || rc=$?
    if [[ $want == pass && $rc -ne 0 ]]; then echo "FAIL: $what: the check failed:"; echo "$out"; exit 1; fi
    if [[ $want == fail && $rc -eq 0 ]]; then echo "FAIL: $what: the check passed"; exit 1; fi
    if [[ $want == fail && $out != *"$3"* ]]; then echo "FAIL: $what: the report does not name $3:"; echo "$out"; exit 1; fi
    echo "ok: $what"
}

fresh
expect pass "the sources as they stand"

fresh
echo 'bool planted(ludrel::AgentID a) { return a == ludrel::AgentID::claude; }' >>"$work/Sources/Corvane/Store/LimitCardModel.cpp"
expect fail "a comparison in the app's state" "Corvane/Store/LimitCardModel.cpp"

fresh
mkdir -p "$work/Sources/Corvane/Dev/Tools"
printf 'int planted(AgentID a) {\n    switch (a) {\n    case AgentID::gemini: return 1;\n    default: return 0;\n    }\n}\n' \
    >"$work/Sources/Corvane/Dev/Tools/Planted.cpp"
expect fail "a case in a folder the check has never seen" "Corvane/Dev/Tools/Planted.cpp:3"

fresh
echo 'bool planted(AgentID a) { return AgentID::codex != a; }' >>"$work/Sources/Ludrel/Model/Limits.cpp"
expect fail "an inequality, agent first, in the core" "Ludrel/Model/Limits.cpp"

fresh
mkdir -p "$work/Sources/Ludrel/Providers/Planted"
echo 'bool mine(AgentID a) { return a == AgentID::claude; }' >"$work/Sources/Ludrel/Providers/Planted/Planted.cpp"
expect pass "a reader naming its own agent"
