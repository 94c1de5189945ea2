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
list=$($winedbg --command "info process" </dev/null 2>/dev/null)
echo "$list"
# The Windows process id of the program, from winedbg's process list.
wpid=$(echo "$list" | awk -v name="'$program'" 'tolower($NF) == tolower(name) { print $1; exit }')
if [ -n "$wpid" ]; then
    echo "== threads of $program:"
    # "bt all" walks every process; keep the program's own threads.
    timeout 60 $winedbg --command "bt all" "0x$wpid" </dev/null 2>&1 |
        awk -v name="$program" '/^Backtracing for thread/ { keep = index(tolower($0), tolower(name)) > 0 }
                                keep' | head -n 400
else
    echo "(no process named $program in winedbg's list)"
fi
kill "$pid" 2>/dev/null
sleep 1
kill -9 "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 124
