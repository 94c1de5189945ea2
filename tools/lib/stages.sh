# Sourced by the test commands: runs named stages one after another, goes on
# after a failed one, and ends with a summary of every stage.
#
#   stage_init                 once, before the first stage
#   stage NAME COMMAND...      runs COMMAND in a subshell with errexit on
#                              (a function's first failing command fails the
#                              stage); prints a header and the time it took
#   stage_fail NAME            records a failed step that ran outside stage
#                              (one that must set this shell's environment)
#   stage_done NAME START      records such a step as passed, begun at START
#                              ($SECONDS then)
#   stage_skip NAME REASON     records a stage that could not run
#   stage_passed NAME          0 when the stage of that name passed
#   vh_ctest LABEL DIR ARGS... CTest on the build folder DIR; the time of
#                              each test joins the summary's list of the
#                              slowest tests, under LABEL
#   vh_objects LABEL DIR       notes the compile time of each object that the
#                              build in DIR compiled (its .ninja_log), for the
#                              summary's list of the slowest objects
#   stage_finish               prints the summary (each stage's duration, the
#                              ten slowest tests and the ten slowest objects);
#                              1 when any stage failed
#
# A command that runs another command using these stages (the test command
# runs tools/sanitize/run.sh) shares one record through VH_STAGE_FILE: the
# inner command's stages join the outer summary, and only the outer command
# prints it.

stage_init() {
    _vh_stage_failed=0
    _vh_stage_owner=
    if [ -z "${VH_STAGE_FILE:-}" ]; then
        VH_STAGE_FILE=$(mktemp "${TMPDIR:-/tmp}/vh-stages.XXXXXX")
        export VH_STAGE_FILE
        _vh_stage_owner=1
    fi
}

# "2 min 05 s" or "12 s".
_vh_stage_time() {
    local s=$1
    if [ "$s" -ge 60 ]; then
        printf '%d min %02d s' $((s / 60)) $((s % 60))
    else
        printf '%d s' "$s"
    fi
}

_vh_stage_record() {
    printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$VH_STAGE_FILE"
}

stage() {
    local name=$1 start=$SECONDS status errexit=
    shift
    echo
    echo "== $name ($(date +%H:%M:%S))"
    case $- in *e*) errexit=1 ;; esac
    set +e
    (set -e; "$@")
    status=$?
    [ -z "$errexit" ] || set -e
    local took
    took=$(_vh_stage_time $((SECONDS - start)))
    if [ "$status" -eq 0 ]; then
        echo "-- $name: passed ($took)"
        _vh_stage_record passed "$took" "$name"
    else
        echo "-- $name: FAILED with exit code $status ($took)"
        _vh_stage_record FAILED "$took" "$name"
        _vh_stage_failed=1
    fi
    return 0
}

stage_fail() {
    echo "-- $1: FAILED"
    _vh_stage_record FAILED "" "$1"
    _vh_stage_failed=1
}

stage_done() {
    local took
    took=$(_vh_stage_time $((SECONDS - $2)))
    echo "-- $1: passed ($took)"
    _vh_stage_record passed "$took" "$1"
}

stage_skip() {
    echo
    echo "== $1: skipped, $2"
    _vh_stage_record skipped "" "$1 ($2)"
}

stage_passed() {
    awk -F '\t' -v name="$1" '$1 == "passed" && $3 == name { found = 1 } END { exit !found }' \
        "$VH_STAGE_FILE"
}

vh_ctest() {
    local label=$1 dir=$2 log status
    shift 2
    log=$(mktemp "${TMPDIR:-/tmp}/vh-ctest.XXXXXX")
    # CTest's exit status, whatever errexit and pipefail say of the pipe.
    { ctest --test-dir "$dir" "$@" || echo "$?" >"$log.status"; } | tee "$log"
    status=$(cat "$log.status" 2>/dev/null || echo 0)
    # "  3/61 Test  #7: base_rtl_tests ....   Passed   12.34 sec"
    sed -nE 's/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\2\t'"$label"': \1/p' \
        "$log" >>"$VH_STAGE_FILE.tests"
    rm -f "$log" "$log.status"
    return "$status"
}

vh_objects() {
    local label=$1 log=$2/.ninja_log
    [ -f "$log" ] || return 0
    # "# ninja log v5" then "start end mtime output hash" in milliseconds; a
    # later line for the same output is its latest build.
    awk -v label="$label" 'NR > 1 && $4 ~ /\.(obj|o)$/ { took[$4] = ($2 - $1) / 1000 }
        END { for (o in took) printf "%.1f\t%s: %s\n", took[o], label, o }' "$log" \
        >>"$VH_STAGE_FILE.objects"
}

stage_finish() {
    if [ -z "$_vh_stage_owner" ]; then
        return "$_vh_stage_failed"
    fi
    local failed skipped total
    total=$(wc -l <"$VH_STAGE_FILE")
    failed=$(grep -c '^FAILED' "$VH_STAGE_FILE" || true)
    skipped=$(grep -c '^skipped' "$VH_STAGE_FILE" || true)
    echo
    echo "== summary"
    awk -F '\t' '{ printf "  %-8s %-12s %s\n", $1, $2, $3 }' "$VH_STAGE_FILE"
    if [ -s "$VH_STAGE_FILE.tests" ]; then
        echo "the ten slowest tests:"
        # awk reads the whole list: a reader that left early (head) could
        # end sort with SIGPIPE, which pipefail turns into a failed command.
        sort -t "$(printf '\t')" -k1,1 -g -r "$VH_STAGE_FILE.tests" |
            awk -F '\t' 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }'
    fi
    if [ -s "$VH_STAGE_FILE.objects" ]; then
        echo "the ten slowest objects to compile:"
        sort -t "$(printf '\t')" -k1,1 -g -r "$VH_STAGE_FILE.objects" |
            awk -F '\t' 'NR <= 10 { printf "  %8.1f s  %s\n", $1, $2 }'
    fi
    rm -f "$VH_STAGE_FILE" "$VH_STAGE_FILE.tests" "$VH_STAGE_FILE.objects"
    if [ "$failed" -gt 0 ]; then
        local unrun=
        [ "$skipped" -eq 0 ] || unrun=", $skipped could not run"
        echo "FAILED: $failed of $total stages failed$unrun; each failed stage's output" \
             "ends at its \"-- ...: FAILED\" line above"
        return 1
    fi
    echo "passed: all $total stages"
    return 0
}
