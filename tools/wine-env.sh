# Sourced by the run, test and bench commands: starts a private X server and Wine
# server and stops exactly those on exit, whatever happened.
#   wine_env_start <prefix-folder>
# sets DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES and WINE64.

WINE64=/usr/lib/wine/wine64
WINESERVER64=/usr/lib/wine/wineserver64
_vh_xvfb_pid=
_vh_wineserver_started=

wine_env_stop() {
    if [ -n "$_vh_wineserver_started" ]; then
        "$WINESERVER64" -k 2>/dev/null || true
        "$WINESERVER64" -w 2>/dev/null || true
    fi
    if [ -n "$_vh_xvfb_pid" ]; then
        kill "$_vh_xvfb_pid" 2>/dev/null || true
        wait "$_vh_xvfb_pid" 2>/dev/null || true
    fi
}

wine_env_start() {
    local prefix=$1
    trap wine_env_stop EXIT
    trap 'exit 130' INT TERM

    # A free display: no lock file and no socket.
    local n
    for n in $(seq 90 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    _vh_xvfb_pid=$!
    local i
    for i in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$_vh_xvfb_pid" 2>/dev/null || { echo "Xvfb failed to start" >&2; return 1; }
        sleep 0.1
    done
    export DISPLAY=":$n"

    mkdir -p "$prefix"
    export WINEPREFIX=$prefix
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    "$WINESERVER64" -p
    _vh_wineserver_started=1
    # Creates the prefix on first use and starts Wine's own services here,
    # with no standard handles: services started by a test program would
    # inherit its output pipe and keep CTest waiting on it.
    "$WINE64" wineboot </dev/null >/dev/null 2>&1 || true
    if [ ! -e "$prefix/.vh-ready" ]; then
        # Wine's crash dialog would wait for a click under Xvfb for ever.
        "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
        touch "$prefix/.vh-ready"
    fi
}

# Configures and builds targets of the 64-bit build in $build/x86_64.
#   vh_build_x86_64 <source root> <build folder> <targets...>
vh_build_x86_64() {
    local root=$1 build=$2
    shift 2
    cmake -S "$root" -B "$build/x86_64" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    local t
    for t in "$@"; do
        cmake --build "$build/x86_64" -j "$(nproc)" --target "$t"
    done
}
