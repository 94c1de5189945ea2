# Sourced by the hostile-run scripts (tools/peers/*hostile.sh): runs one live
# test of a network client against a test server's random damage for longer
# than the test command does.
#   hostile_run <peer name> <peer script in tools/peers> <variable prefix> \
#               <test program below the 64-bit build> <test> [rounds] [first seed]
# The test reads the rounds from <prefix>_ROUNDS and the first seed from
# <prefix>_SEED (whole numbers; default 5000 and 1). Needs the 64-bit build
# (tools/test.sh, or VH_BUILD_DIR) and Wine as tools/test.sh sets it up.

hostile_run() {
    local peer=$1 script=$2 prefix=$3 program=$4 test=$5
    shift 5
    if [ $# -gt 2 ] || [[ ! ${1:-5000} =~ ^[0-9]+$ ]] || [[ ! ${2:-1} =~ ^[0-9]+$ ]]; then
        echo "usage: $(basename "$0") [rounds] [first seed]   (whole numbers; default 5000, 1)" >&2
        exit 2
    fi
    local rounds=${1:-5000} first=${2:-1}
    local root build
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    build=${VH_BUILD_DIR:-$root/build}
    source "$root/tools/wine/wine-env.sh"
    wine_env_start "$build/wineprefix"
    env "${prefix}_ROUNDS=$rounds" "${prefix}_SEED=$first" \
        python3 "$root/tools/peers/withpeers.py" --peer "$peer=$root/tools/peers/$script" -- \
        "$WINE64" "$build/x86_64/$program" \
        --gtest_color=no --gtest_filter="$test"
}
