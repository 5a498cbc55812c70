#!/usr/bin/env bash
# Checks what ludrel-scan prints over a fixture home against a golden file.
#
#   ludrel_scan_golden.sh TOOL HOME GOLDEN full     one scan into a fresh index
#   ludrel_scan_golden.sh TOOL HOME GOLDEN growing  every log (JSON lines, Aider's chat logs and
#                                                    input histories) grows in steps, and OpenHands'
#                                                    event files come back a share a step, one scan per step
#                                                    through one index; each step equals a fresh
#                                                    scan of the same files, the last the golden file
#   ludrel_scan_golden.sh TOOL HOME GOLDEN rewriting as growing, and every whole-file session
#                                                    (*.json; Antigravity's cache files too) is
#                                                    rewritten in place at each step: an empty object
#                                                    first, then a shorter file, then the original
#
# SQLite stores are kept in the fixture as SQL text, one statement a line: "<file>.sql" becomes
# "<file>" in the copied home ("threads.db.sql" the database "threads.db", "warp.sqlite.sql"
# "warp.sqlite", "state.vscdb.sql"). When growing, its CREATE lines make the database at once and its
# other lines (the rows) are added in the same steps as the logs grow.
#   ludrel_scan_golden.sh TOOL HOME GOLDEN update   writes GOLDEN from one scan
#   ludrel_scan_golden.sh TOOL HOME GOLDEN unsaved  the index cannot be saved: the run fails
#
# The home is copied to a temporary folder first (the fixture is never written) with every file's
# modification time set to a fixed instant, and the tool runs with a clean environment, a time zone
# far from UTC and a fixed clock, so the output depends on the logs alone. The temporary home's path
# is written "$HOME" in the output.
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 TOOL HOME GOLDEN full|growing|rewriting|update|unsaved" >&2; exit 2; }
tool=$1 source=$2 golden=$3 mode=$4
[ -x "$tool" ] || { echo "ludrel-scan not found at $tool" >&2; exit 2; }
[ -d "$source" ] || { echo "no fixture home at $source" >&2; exit 2; }

# The copy must not lie in a temporary folder: the written-files rules take every file under one for
# scratch, so a digest over such a copy would list no file at all. The current folder (the build's),
# else the home folder, whichever is not temporary.
temporary() {
    case "$1/" in
    /tmp/* | /var/tmp/* | /dev/shm/* | /run/* | "${TMPDIR:-/tmp}"/*) return 0 ;;
    *) return 1 ;;
    esac
}
base=
for candidate in "$PWD" "${HOME:-}"; do
    if [ -n "$candidate" ] && [ -d "$candidate" ] && [ -w "$candidate" ] && ! temporary "$candidate"; then base=$candidate; break; fi
done
[ -n "$base" ] || { echo "no folder outside the temporary ones to copy $source into (tried $PWD and ${HOME:-no home})" >&2; exit 2; }
work=$(mktemp -d "$base/ludrel-scan-golden.XXXXXX")
trap 'rm -rf "$work"' EXIT
home=$work/home
original=$work/original

# All logs were written before this instant (2025-12-01T00:00:00Z); the clock stands before every
# session (2024-01-01) so the index keeps each resume record for the next run.
final=1764547200
clock=1704067200
steps=3

cp -R "$source/." "$home"
mkdir -p "$work/sql"
mapfile -d '' sqls < <(cd "$home" && find . -type f -name '*.sql' -print0 | sort -z)
for sql in "${sqls[@]}"; do
    mkdir -p "$work/sql/$(dirname "$sql")"
    mv "$home/$sql" "$work/sql/$sql"
    if [ "$mode" = growing ] || [ "$mode" = rewriting ]; then
        grep '^CREATE' "$work/sql/$sql" | sqlite3 "$home/${sql%.sql}"
    else
        sqlite3 "$home/${sql%.sql}" <"$work/sql/$sql"
    fi
done
find "$home" -exec touch -h -d "@$final" {} +

env=(HOME="$home" PATH=/usr/bin:/bin TZ=LUD-5:45 LC_ALL=C.UTF-8)
[ -n "${ASAN_OPTIONS:-}" ] && env+=(ASAN_OPTIONS="$ASAN_OPTIONS")
[ -n "${UBSAN_OPTIONS:-}" ] && env+=(UBSAN_OPTIONS="$UBSAN_OPTIONS")

scan() {  # scan INDEX OUT
    if ! env -i "${env[@]}" "$tool" --index "$1" --now "$clock" >"$2.raw" 2>"$work/stderr"; then
        echo "ludrel-scan failed over $source:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    H=$home awk '{ while ((i = index($0, ENVIRON["H"])) > 0) $0 = substr($0, 1, i - 1) "$HOME" substr($0, i + length(ENVIRON["H"])); print }' \
        "$2.raw" >"$2"
}

same() {  # same EXPECTED GOT WHAT
    if ! diff -u --label "$3 (expected)" --label "$3 (got)" "$1" "$2" >&2; then
        echo "ludrel-scan over $source: $3 differs" >&2
        exit 1
    fi
}

case $mode in
update)
    scan "$work/index" "$work/out"
    mkdir -p "$(dirname "$golden")"
    cp "$work/out" "$golden"
    echo "wrote $golden ($(wc -l <"$golden") sessions)"
    ;;
unsaved)
    # The index folder lies under a plain file, so no save can work (as with a read-only folder or a
    # full disk, and even for root): the sessions are still printed, and the run exits 1.
    : >"$work/file"
    status=0
    env -i "${env[@]}" "$tool" --index "$work/file/index" --now "$clock" >"$work/out" 2>"$work/stderr" || status=$?
    if ((status != 1)) || ! grep -q '^save: .*(failed)$' "$work/stderr" || ! [ -s "$work/out" ]; then
        echo "ludrel-scan over $source with an unwritable index: exit status $status, expected 1" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    ;;
full)
    # A scan reads the agents' files and never writes them: every byte, name and time stays.
    digest() { (cd "$home" && find . -printf '%p %y %s %T@\n' | sort && find . -type f -print0 | sort -z | xargs -0r sha256sum); }
    digest >"$work/before"
    scan "$work/index" "$work/out"
    digest >"$work/after"
    same "$work/before" "$work/after" "the agents' files after a scan"
    same "$golden" "$work/out" "a scan into a fresh index"
    # A digest over a home whose sessions write files must list some: a home copied where every path
    # is scratch would read "files": [] for all of them, and a golden made so would check nothing.
    if [ -n "${EXPECT_WRITTEN_FILES:-}" ] && ! grep -q '"files":\["' "$work/out"; then
        echo "ludrel-scan over $source: no session lists a written file, though the home's sessions write some" >&2
        exit 1
    fi
    ;;
growing|rewriting)
    # Cut every log back to its first lines, then let it grow in place (same file, appended) to
    # a larger share of its lines at each step and to the whole at the last.
    cp -R "$home" "$original"
    # Aider's chat logs and input histories are append-only too.
    mapfile -d '' logs < <(cd "$home" && find . -type f \( -name '*.jsonl' -o -name '.aider.chat.history.md' \
        -o -name '.aider.input.history' \) -print0 | sort -z)
    for log in "${logs[@]}"; do
        : >"$home/$log"
        touch -d "@$((final - steps * 3600))" "$home/$log"
    done
    for sql in "${sqls[@]}"; do
        touch -d "@$((final - steps * 3600))" "$home/${sql%.sql}"
    done
    # OpenHands writes one file per event into a conversation's events folder: they are taken out
    # and come back in the order of their numbers, a share of each folder at each step.
    mapfile -d '' events < <(cd "$home" && find . -type f -path '*/events/event-*.json' -print0 | sort -zV)
    declare -A eventTotal=() eventIndex=()
    for event in "${events[@]}"; do
        folder=$(dirname "$event")
        eventIndex[$event]=${eventTotal[$folder]:-0}
        eventTotal[$folder]=$((${eventTotal[$folder]:-0} + 1))
        rm "$home/$event"
    done
    wholes=()
    if [ "$mode" = rewriting ]; then
        # Session files the agents rewrite whole (not their settings), in place, so the inode stays.
        mapfile -d '' wholes < <(cd "$home" && find . -type f -name '*.json' \
            \( -path '*/chats/*' -o -path '*/threads/*' -o -path '*/sessions/*' -o -path '*/.matterhorn/issues/*' \
            -o -path '*/tasks/*' -o -name 'checkpoint-*' -o -name 'logs.json' -o -path '*/.gemini/*/cache/*' \) \
            -print0 | sort -z)
        for whole in "${wholes[@]}"; do
            printf '{}' >"$home/$whole"
            touch -d "@$((final - steps * 3600))" "$home/$whole"
        done
    fi
    for ((step = 1; step <= steps; step++)); do
        for whole in "${wholes[@]}"; do
            if ((step == steps)); then
                cat "$original/$whole" >"$home/$whole"
                touch -d "@$final" "$home/$whole"
            elif ((step == steps - 1)); then
                # The original cut short: no longer JSON, as when the agent is caught writing.
                head -c $(($(wc -c <"$original/$whole") / 2)) "$original/$whole" >"$home/$whole"
                touch -d "@$((final - 3600))" "$home/$whole"
            fi
        done
        for sql in "${sqls[@]}"; do
            rows=$(grep -vc '^CREATE' "$work/sql/$sql" || true)
            from=$((rows * (step - 1) / steps)) to=$((rows * step / steps))
            ((to > from)) || continue
            grep -v '^CREATE' "$work/sql/$sql" | sed -n "$((from + 1)),${to}p" | sqlite3 "$home/${sql%.sql}"
            touch -d "@$((final - (steps - step) * 3600))" "$home/${sql%.sql}"
        done
        for event in "${events[@]}"; do
            folder=$(dirname "$event")
            ((eventIndex[$event] < eventTotal[$folder] * step / steps)) || continue
            [ -e "$home/$event" ] && continue
            cp "$original/$event" "$home/$event"
            touch -d "@$((final - (steps - step) * 3600))" "$home/$event"
        done
        for log in "${logs[@]}"; do
            lines=$(wc -l <"$original/$log")
            # Aider records what the user typed before it writes the chat: its input history
            # grows a step ahead.
            at=$step
            [[ $log == */.aider.input.history ]] && at=$((step < steps ? step + 1 : steps))
            if ((at == steps)); then
                want=$(wc -c <"$original/$log")
                mtime=$final
            else
                want=$(head -n $((lines * at / steps)) "$original/$log" | wc -c)
                mtime=$((final - (steps - at) * 3600))
            fi
            have=$(wc -c <"$home/$log")
            ((want > have)) || continue
                { tail -c +$((have + 1)) "$original/$log" || true; } | head -c $((want - have)) >>"$home/$log"  # tail may meet a closed pipe once head has its bytes
            touch -d "@$mtime" "$home/$log"
        done
        scan "$work/index" "$work/step$step"
        if ((${#wholes[@]} > 0 && step == steps - 1)); then
            # Files cut short cannot be read: the kept index keeps what it read of them at the
            # step before, so it equals a fresh scan of the files as they were then.
            for whole in "${wholes[@]}"; do
                cp -p "$home/$whole" "$work/cut"
                printf '{}' >"$home/$whole"
                touch -d "@$((final - steps * 3600))" "$home/$whole"
                mv "$work/cut" "$work/cut-$(printf '%s' "$whole" | sha256sum | cut -c1-16)"
            done
            scan "$work/fresh$step" "$work/fresh$step.out"
            for whole in "${wholes[@]}"; do
                cut="$work/cut-$(printf '%s' "$whole" | sha256sum | cut -c1-16)"
                cat "$cut" >"$home/$whole"
                touch -r "$cut" "$home/$whole"
            done
            same "$work/fresh$step.out" "$work/step$step" "step $step of $steps (files cut short) through a kept index, against a fresh scan of them as they were"
        else
            scan "$work/fresh$step" "$work/fresh$step.out"
            same "$work/fresh$step.out" "$work/step$step" "step $step of $steps through a kept index, against a fresh scan"
        fi
    done
    same "$golden" "$work/step$steps" "the last step through a kept index"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
