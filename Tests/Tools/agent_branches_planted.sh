#!/usr/bin/env bash
# The agent-branch check over a copy of the sources: the copy as it stands passes; each planted branch
# on an agent's identity fails it, in a folder it knows or one it has never seen; a reader may still
# name its own agent, a field may start at one, and the developer tools may pick one to show.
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

fresh
printf 'bool planted(const std::vector<AgentID>& list) {\n    return std::find(list.begin(), list.end(), AgentID::claude) != list.end();\n}\n' \
    >"$work/Sources/Corvane/Dev/Planted.cpp"
expect fail "a search for an agent, even in the developer tools" "Corvane/Dev/Planted.cpp:2"

fresh
echo 'bool planted(const std::vector<AgentID>& l) { return std::ranges::contains(l, ludrel::AgentID::kimi); }' \
    >"$work/Sources/Corvane/Dev/Planted.cpp"
expect fail "a search through ranges" "Corvane/Dev/Planted.cpp:1"

fresh
echo 'auto planted(AccountsService& s) { return s.accounts(ludrel::AgentID::claude); }' \
    >>"$work/Sources/Corvane/Store/RetentionService.cpp"
expect fail "one agent's accounts asked for by name" "Corvane/Store/RetentionService.cpp"

fresh
echo 'const std::vector<AgentID> planted = {AgentID::claude, AgentID::codex};' >>"$work/Sources/Ludrel/Model/Limits.cpp"
expect fail "a list of agents written out" "Ludrel/Model/Limits.cpp"

fresh
printf 'struct Planted {\n    ludrel::AgentID agent = ludrel::AgentID::claude;\n};\n' >"$work/Sources/Corvane/Store/Planted.h"
echo '    c.model.navigation().setSelection(SidebarItem::agent(ludrel::AgentID::claude));' \
    >>"$work/Sources/Corvane/Dev/Diagnostics/PanelWords.cpp"
expect pass "a field's starting value, and an agent a scripted run shows"
