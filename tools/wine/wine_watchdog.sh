#!/bin/bash
# Runs a Wine program with a time limit; past it, prints the threads of every
# Wine process of this prefix (what each waits on) before the program is
# stopped, so a run that hangs leaves more than its exit status.
#   wine_watchdog.sh <seconds> <wine64> <program.exe> [arguments...]
# Exit status: the program's own, or 124 when it ran out of time.
set -u
limit=$1
wine=$2
shift 2
program=$(basename "$1")

"$wine" "$@" &
pid=$!
for ((i = 0; i < limit * 4; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        exit $?
    fi
    sleep 0.25
done

echo "== $program still running after $limit s; the Wine processes:"
winedbg="$wine winedbg"
# winedbg waits on the Wine server and the debugged processes: bounded, so
# that a stuck debugger cannot keep the run past its limit.
list=$(timeout 30 $winedbg --command "info process" </dev/null 2>/dev/null)
echo "$list"
# The Windows ids of the program and of the processes it started (listed
# beneath it with "\_" until the next top-level process).
wpids=$(echo "$list" | awk -v name="'$program'" '
    { sub(/^=/, "") }
    tolower($NF) == tolower(name) && !inside && !done { inside = 1; print $1; next }
    inside && /\\_/ { print $1; next }
    inside { inside = 0; done = 1 }')
if [ -n "$wpids" ]; then
    echo "== threads of $program and of the processes it started:"
    # "bt all" walks every process; keep the threads of these.
    # The list writes ids with eight digits, the backtraces without leading
    # zeros.
    timeout 60 $winedbg --command "bt all" "0x${wpids%%[!0-9a-fA-F]*}" </dev/null 2>&1 |
        awk -v ids="$(echo $wpids)" '
            function norm(id) { id = tolower(id); sub(/^0+/, "", id); return id }
            BEGIN { n = split(ids, list, " "); for (i = 1; i <= n; i++) want[norm(list[i])] = 1 }
            /^Backtracing for thread/ { keep = (norm($7) in want) }
            keep' | head -n 600
else
    echo "(no process named $program in winedbg's list)"
fi
kill "$pid" 2>/dev/null
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 124
